// The server's pose tick: unreliable poses wait for the next tick, where only the newest pose of
// each transform goes out, in batches, to everyone but its sender.

#include <gtest/gtest.h>

#include "platform/engine/log.h"
#include "tests/services/rooms/room_test_support.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;
using testing::ConnectAll;
using testing::MakeClient;
using testing::PumpFor;
using testing::PumpUntil;

constexpr double TickSeconds = 0.5;

Pose At(float x, bool withVelocity = false) {
    Pose pose;
    pose.position = {x, 1.0f, 0.0f};
    pose.hasVelocity = withVelocity;
    pose.velocity = {0.0f, -x, 0.0f};
    return pose;
}

class PoseTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        auto settings = testing::LoopbackSettings();
        settings.poseIntervalSeconds = TickSeconds;
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
        a = MakeClient(server->Port());
        b = MakeClient(server->Port());
        c = MakeClient(server->Port());
        ASSERT_TRUE(ConnectAll({a.get(), b.get(), c.get()}, "room"));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // An object of a's with `transforms` poses, known to b and c, whose poses they record.
    std::shared_ptr<RoomObject> Make(std::size_t transforms) {
        ObjectSpec spec;
        spec.templateName = "crate";
        spec.poses.resize(transforms);
        spec.ownedByThisClient = true;
        auto made = a->CreateObject(spec);
        EXPECT_TRUE(PumpUntil({a.get(), b.get(), c.get()}, [&] {
            return b->FindObject(made->Id()) && c->FindObject(made->Id());
        }));
        for (auto* client : {b.get(), c.get()}) {
            client->FindObject(made->Id())
                ->poseReceived.Add([this, client](RoomObject& o, std::size_t slot, const Pose& p) {
                    heard[client].push_back({o.Id(), slot, p.position.x});
                });
        }
        return made;
    }

    // Sends a pose and waits until b hears it: the moment just after a tick, with a whole tick
    // until the next one.
    void JustAfterATick(RoomObject& object) {
        a->SendPose(object, 0, At(-1.0f));
        a->Update(0);
        ASSERT_TRUE(
            PumpUntil({a.get(), b.get(), c.get()}, [&] { return !heard[b.get()].empty(); }));
        heard.clear();
    }

    struct Heard {
        std::uint64_t id;
        std::size_t slot;
        float x;
        bool operator==(const Heard&) const = default;
    };

    std::unique_ptr<RoomServerThread> server;
    std::unique_ptr<RoomClient> a, b, c;
    std::map<RoomClient*, std::vector<Heard>> heard;
};

TEST_F(PoseTickTest, WithinATickOnlyTheNewestPoseOfEachTransformIsRelayed) {
    auto made = Make(2);
    JustAfterATick(*made);
    for (int i = 1; i <= 5; ++i) {
        a->SendPose(*made, 0, At(static_cast<float>(i)));
        a->Update(0);
    }
    a->SendPose(*made, 1, At(10.0f));
    a->Update(0);
    PumpFor({a.get(), b.get(), c.get()}, std::chrono::milliseconds(int(TickSeconds * 1000) + 200));
    const std::vector<Heard> expected = {{made->Id(), 0, 5.0f}, {made->Id(), 1, 10.0f}};
    EXPECT_EQ(heard[b.get()], expected);
    EXPECT_EQ(heard[c.get()], expected);
}

TEST_F(PoseTickTest, AReliablePoseIsNotOvertakenByAnOlderWaitingOne) {
    auto made = Make(1);
    JustAfterATick(*made);
    a->SendPose(*made, 0, At(1.0f), false);
    a->SendPose(*made, 0, At(2.0f), true);
    a->Update(0);
    ASSERT_TRUE(PumpUntil(
        {a.get(), b.get(), c.get()}, [&] { return !heard[b.get()].empty(); }, 200ms))
        << "a reliable pose does not wait for the tick";
    PumpFor({a.get(), b.get(), c.get()}, std::chrono::milliseconds(int(TickSeconds * 1000) + 200));
    EXPECT_EQ(heard[b.get()], (std::vector<Heard>{{made->Id(), 0, 2.0f}}));
    EXPECT_EQ(b->FindObject(made->Id())->GetPose(0).position.x, 2.0f);
}

TEST_F(PoseTickTest, AWaitingPoseOfAnObjectThatChangesHandsIsDropped) {
    auto made = Make(1);
    JustAfterATick(*made);
    a->SendPose(*made, 0, At(1.0f));
    a->Update(0);
    PumpFor({a.get()}, 20ms);
    b->RequestOwnership(*b->FindObject(made->Id()));
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()},
                          [&] { return c->FindObject(made->Id())->Owner() == b->ClientId(); }));
    PumpFor({a.get(), b.get(), c.get()}, std::chrono::milliseconds(int(TickSeconds * 1000) + 200));
    EXPECT_TRUE(heard[c.get()].empty()) << "the old owner's pose would move it back";
}

TEST_F(PoseTickTest, ManyPosesInOneTickAllArrive) {
    std::vector<std::shared_ptr<RoomObject>> made;
    for (int i = 0; i < 40; ++i) made.push_back(Make(1));
    JustAfterATick(*made[0]);
    for (int i = 0; i < 40; ++i) a->SendPose(*made[i], 0, At(static_cast<float>(i), true));
    a->Update(0);
    ASSERT_TRUE(PumpUntil(
        {a.get(), b.get(), c.get()},
        [&] { return heard[b.get()].size() >= 40 && heard[c.get()].size() >= 40; }, 3000ms));
    for (int i = 0; i < 40; ++i) {
        const auto copy = b->FindObject(made[i]->Id());
        EXPECT_EQ(copy->GetPose(0).position.x, static_cast<float>(i));
        EXPECT_EQ(copy->GetPose(0).velocity.y, -static_cast<float>(i));
    }
    EXPECT_EQ(heard[b.get()].size(), 40u);
}

}  // namespace
}  // namespace tessellon
