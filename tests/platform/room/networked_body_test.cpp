// Rigid bodies through the room service: two scenes, each with its own physics world and room
// connection, and a real room service on loopback. Only the owner simulates a body; every other
// copy is kinematic and follows the owner's poses and velocities.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/room/networked_object.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "services/rooms/room_server_thread.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;

// Both the fixed physics step and each Frame call use this length, so simulated time follows the
// number of frames and not the wall clock.
constexpr float FrameTime = 1.0f / 60.0f;

struct Player {
    Player(std::uint16_t port, bool crateKinematic) {
        scene.SetFixedDeltaTime(FrameTime);
        // Both scenes register the template under the same name before they connect, because the
        // service passes on only a name and each scene builds its copy from its own template.
        scene.resources().AddTemplate("Crate", [crateKinematic](GameObject& root) {
            // The crate is 0.2 high, so at rest on the floor top of 0.1 its centre is at 0.1 + 0.1
            // = 0.2, the height the tests expect.
            root.AddComponent<BoxCollider>()->SetSize(glm::vec3(0.2f));
            root.AddComponent<Rigidbody>()->SetIsKinematic(crateKinematic);
            root.AddComponent<NetworkedTransform>()->sendRate = 30.0f;
        });
        // Thick, so that a fast crate cannot pass through it in one step; its top is at 0.1.
        GameObject* floor = scene.CreateGameObject("Floor");
        floor->transform().SetPosition({0.0f, -0.4f, 0.0f});
        floor->AddComponent<BoxCollider>()->SetSize({10.0f, 1.0f, 10.0f});
        connection = scene.CreateGameObject("RoomService")->AddComponent<RoomConnection>();
        connection->serviceAddress.port = port;
    }

    // This scene's copy of a networked object, null until it exists here.
    GameObject* Find(std::uint64_t id) {
        // The search goes by network id because the two scenes hold different GameObjects for one
        // networked object, and the id is what they have in common.
        for (auto* object : scene.FindObjectsOfType<NetworkedObject>()) {
            if (object->Id() == id) return &object->gameObject();
        }
        return nullptr;
    }

    Scene scene;
    // Points at a component that lives in the scene above, so it is valid only as long as that
    // scene is.
    RoomConnection* connection = nullptr;
};

// Callers use the result without a null check, so the object must come from the Crate template,
// which adds a Rigidbody.
Rigidbody* Body(GameObject* object) {
    return object->GetComponent<Rigidbody>();
}

float Height(GameObject* object) {
    return object->transform().position().y;
}

// The bool parameter is here for OwnSettingTest. The TEST_F cases run on this fixture without a
// parameter, so nothing in this class may call GetParam.
class NetworkedBodyTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        RoomServerSettings settings;
        // Port 0 lets the system pick a free port. The players then read the real one from
        // server->Port().
        settings.port = 0;
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
        // CrateKinematic is virtual and is called from SetUp, not from a constructor, so a derived
        // fixture's override is already in effect.
        a = std::make_unique<Player>(server->Port(), CrateKinematic());
        b = std::make_unique<Player>(server->Port(), CrateKinematic());
        a->connection->Connect("bodies");
        b->connection->Connect("bodies");
        ASSERT_TRUE(
            Frames([&] { return a->connection->connected() && b->connection->connected(); }));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    virtual bool CrateKinematic() const { return false; }

    // Steps both scenes, calling `each` after every frame, until the condition holds.
    bool Frames(const std::function<bool()>& condition, const std::function<void()>& each = {},
                std::chrono::milliseconds timeout = 8000ms) {
        // The limit is wall-clock time because the service runs beside the test in real time,
        // while the scenes advance by a fixed step per pass.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            a->scene.Frame(FrameTime);
            b->scene.Frame(FrameTime);
            // Runs before the condition, so a watcher also sees the very frame that ends the wait.
            if (each) each();
            if (condition()) return true;
            // Gives the service time to pass messages on. A pass sleeps about half a millisecond
            // while the scenes advance a sixtieth of a second, so a long fall takes little real
            // time.
            std::this_thread::sleep_for(500us);
        }
        // With a condition that is never true, Frames simply runs both scenes for the given
        // timeout. Several tests use it that way and ignore the result.
        return condition();
    }

    // Makes a crate on a's side and waits for b's copy.
    std::pair<GameObject*, GameObject*> MakeCrate(float height, bool ownedByA) {
        GameObject* mine = a->connection->Instantiate(
            "Crate", {0.0f, height, 0.0f}, glm::quat(1, 0, 0, 0), {.ownedByThisClient = ownedByA});
        // ASSERT macros need a function that returns void, so the failure is recorded with EXPECT
        // and the null pair is returned by hand.
        EXPECT_NE(mine, nullptr);
        if (mine == nullptr) return {nullptr, nullptr};
        const std::uint64_t id = mine->GetComponent<NetworkedObject>()->Id();
        GameObject* copy = nullptr;
        // The condition itself stores the copy. On a timeout it stays null, which is why each
        // caller asserts that the copy is not null before using it.
        EXPECT_TRUE(Frames([&] { return (copy = b->Find(id)) != nullptr; }));
        return {mine, copy};
    }

    // Declared before the players, so it is destroyed after them and their connections never
    // outlive the service.
    std::unique_ptr<RoomServerThread> server;
    std::unique_ptr<Player> a, b;
};

TEST_F(NetworkedBodyTest, TheOwnerSimulatesAFallingBodyAndTheOtherCopyFollowsKinematically) {
    const auto crate = MakeCrate(3.0f, true);
    GameObject* mine = crate.first;
    GameObject* copy = crate.second;
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Body(copy)->isKinematic()) << "kinematic from the moment it exists";

    bool copyEverDynamic = false, ownerEverKinematic = false, heardFallingVelocity = false;
    float lowestCopyHeight = Height(copy);
    const auto watch = [&] {
        // The flags are gathered with |= over the whole fall, so a single wrong frame is still
        // seen at the end.
        copyEverDynamic |= !Body(copy)->isKinematic();
        ownerEverKinematic |= Body(mine)->isKinematic();
        const Pose& heard = copy->GetComponent<NetworkedObject>()->roomObject()->GetPose(0);
        // The velocity counts only when the pose says it carries one. Below -2 it must come from
        // the fall and not from small jitter at rest.
        heardFallingVelocity |= heard.hasVelocity && heard.velocity.y < -2.0f;
        lowestCopyHeight = std::min(lowestCopyHeight, Height(copy));
    };
    // Until the owner's body has come to rest on its floor and the copy has caught up with it.
    ASSERT_TRUE(Frames(
        [&] {
            // Both parts are needed: the owner's body can fall asleep while the copy is still
            // catching up on the last poses.
            return Body(mine)->IsSleeping() && glm::distance(copy->transform().position(),
                                                             mine->transform().position()) < 0.01f;
        },
        watch));
    EXPECT_NEAR(Height(mine), 0.2f, 0.02f) << "resting on the floor";
    EXPECT_FALSE(copyEverDynamic);
    EXPECT_FALSE(ownerEverKinematic);
    EXPECT_TRUE(heardFallingVelocity) << "the owner's velocities travel with its poses";
    // The resting centre is 0.2 and the floor top 0.1, so this allows a small overshoot but not a
    // centre that reaches the floor.
    EXPECT_GT(lowestCopyHeight, 0.1f) << "the copy never sinks through the floor";
}

TEST_F(NetworkedBodyTest, TakingOverAFallingBodyCarriesItsMotionOn) {
    const auto crate = MakeCrate(6.0f, true);
    GameObject* mine = crate.first;
    GameObject* copy = crate.second;
    ASSERT_NE(copy, nullptr);
    RoomObject& heardAtB = *copy->GetComponent<NetworkedObject>()->roomObject();
    // Waits until b has heard of a clear falling speed, so that a body restarted from rest could
    // not pass the velocity check below.
    ASSERT_TRUE(Frames([&] { return heardAtB.GetPose(0).velocity.y < -4.0f; }));

    // Exactly one frame for each scene follows. The new owner must already hold the body after it,
    // with no loop that waits for the service to confirm.
    copy->GetComponent<NetworkedTransform>()->RequestOwnership();
    a->scene.Frame(FrameTime);
    b->scene.Frame(FrameTime);
    ASSERT_TRUE(copy->GetComponent<NetworkedTransform>()->OwnedLocally());
    EXPECT_FALSE(Body(copy)->isKinematic());
    EXPECT_LT(Body(copy)->velocity().y, -4.0f) << "it goes on falling rather than starting at rest";

    // The old owner hears of it, holds its copy and follows the new owner to the floor.
    ASSERT_TRUE(Frames([&] { return !mine->GetComponent<NetworkedTransform>()->OwnedLocally(); }));
    // The roles are now swapped: b's copy is the body that has to fall asleep, and a's object is
    // the one that must catch up with it.
    ASSERT_TRUE(Frames([&] {
        return Body(copy)->IsSleeping() &&
               glm::distance(copy->transform().position(), mine->transform().position()) < 0.01f;
    }));
    EXPECT_TRUE(Body(mine)->isKinematic());
    EXPECT_NEAR(Height(mine), 0.2f, 0.02f);
}

// The crate's own kinematic setting, which ownership gives back.
class OwnSettingTest : public NetworkedBodyTest {
protected:
    bool CrateKinematic() const override { return GetParam(); }
};

// Runs once for each value of the crate's own setting, through three stages: nobody owns it, b
// owns it, then a owns it.
TEST_P(OwnSettingTest, EveryCopyIsHeldWhileNobodyOwnsItAndTheOwnerGetsTheSettingBack) {
    const bool own = GetParam();
    const auto crate = MakeCrate(1.0f, false);
    GameObject* mine = crate.first;
    GameObject* copy = crate.second;
    ASSERT_NE(copy, nullptr);
    Frames([] { return false; }, {}, 100ms);
    EXPECT_TRUE(Body(mine)->isKinematic()) << "nobody owns it, so nobody simulates it";
    EXPECT_TRUE(Body(copy)->isKinematic());
    // Exact equality works here because a body that nobody simulates is never moved at all.
    EXPECT_FLOAT_EQ(Height(mine), 1.0f);

    copy->GetComponent<NetworkedTransform>()->RequestOwnership();
    // When own is true the copy is kinematic already, so this wait ends after one frame. The 300
    // ms run below is what shows that the setting stays.
    ASSERT_TRUE(Frames([&] { return Body(copy)->isKinematic() == own; }, {}, 2000ms));
    Frames([] { return false; }, {}, 300ms);
    EXPECT_EQ(Body(copy)->isKinematic(), own);
    EXPECT_TRUE(Body(mine)->isKinematic());
    if (own) {
        EXPECT_FLOAT_EQ(Height(copy), 1.0f) << "a kinematic crate stays where it was";
    } else {
        // The crate started at 1.0, so this asks for a drop of more than 0.1 within the time that
        // has passed.
        EXPECT_LT(Height(copy), 0.9f) << "a dynamic crate falls once someone simulates it";
    }

    // Handed back and taken by the first client, the setting comes back there too.
    copy->GetComponent<NetworkedTransform>()->ClearOwnership();
    // Waits on a's side, so the release has reached a before a asks for ownership itself.
    ASSERT_TRUE(
        Frames([&] { return mine->GetComponent<NetworkedTransform>()->OwnerId() == NoClient; }));
    Frames([] { return false; }, {}, 50ms);
    EXPECT_TRUE(Body(copy)->isKinematic());
    mine->GetComponent<NetworkedTransform>()->RequestOwnership();
    Frames([] { return false; }, {}, 50ms);
    EXPECT_EQ(Body(mine)->isKinematic(), own);
    EXPECT_TRUE(Frames([&] { return Body(copy)->isKinematic(); }));
}

// GoogleTest builds the test names from this, so the results must be unique and made only of
// letters, digits and underscores.
std::string SettingName(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "Kinematic" : "Dynamic";
}

INSTANTIATE_TEST_SUITE_P(Bodies, OwnSettingTest, ::testing::Bool(), SettingName);

}  // namespace
}  // namespace tessellon
