// Building together over real processes: the backend service, the room service and two
// headless console clients on loopback. One places a brick on a brick of the room, the other
// sees it, takes it, and after the owner locks the room can no longer snap.
#include <chrono>
#include <optional>
#include <thread>

#include <glm/vec3.hpp>

#include <gtest/gtest.h>

#include "platform/engine/json.h"
#include "tests/e2e/end_to_end_test.h"

namespace tessellon::testing {
namespace {

using namespace std::chrono_literals;

struct Answer {
    std::string event;
    std::string code;
    std::string uuid;
    std::string message;
    bool snapped = false;
    bool locked = false;
    std::vector<float> pos;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("uuid", uuid);
        v("message", message);
        v("snapped", snapped);
        v("locked", locked);
        v("pos", pos);
    }
};
struct BrickLine {
    std::string uuid;
    std::string type;
    std::vector<float> pos;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("pos", pos);
    }
};
struct FetchedBrick {
    std::string uuid;
    std::string type;
    glm::vec3 pos{0.0f};
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("pos", pos);
    }
};
struct FetchAnswer {
    std::vector<FetchedBrick> bricks;
    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
    }
};

template <class T>
const T* Find(const std::vector<T>& bricks, const std::string& uuid) {
    for (const T& b : bricks)
        if (b.uuid == uuid) return &b;
    return nullptr;
}

class BuildingEndToEnd : public EndToEndTest {
protected:
    BuildingEndToEnd() : EndToEndTest("building") {}
    LoopbackOptions Options() override { return {.ticketSecret = TestTicketSecret}; }

    static Answer Ask(ChildProcess& client, const std::string& command,
                      std::chrono::milliseconds timeout = 30s) {
        return AskAs<Answer>(client, command, timeout);
    }
    std::vector<FetchedBrick> Fetched(const std::string& code) {
        const std::string body = services->FetchBricks(code, "e2e-reader");
        if (body.empty()) return {};
        return Parse<FetchAnswer>(body).bricks;
    }
    // Polls the backend for up to 10 s until the uuid is (or is not) stored.
    bool StoredEventually(const std::string& code, const std::string& uuid, bool present) {
        for (int i = 0; i < 100; ++i) {
            if ((Find(Fetched(code), uuid) != nullptr) == present) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

TEST_F(BuildingEndToEnd, TwoPlayersBuildTakeAndLockTogether) {
    auto alice = Client("alice-build-01");
    const Answer created = Ask(*alice, "create Building Room");
    ASSERT_EQ(created.event, "room-created");
    const std::string code = created.code;
    ASSERT_EQ(services->SubmitBrick({.room = code,
                                     .uuid = "0f8fad5b-d9cb-469f-a165-70867728950e",
                                     .x = 0.0f,
                                     .y = 0.0f,
                                     .z = 0.5f,
                                     .color = -16776961,
                                     .userId = "alice-build-01"}),
              "done");
    ASSERT_EQ(Ask(*alice, "join " + code, 60s).event, "joined");
    auto bob = Client("bob-build-02");
    ASSERT_EQ(Ask(*bob, "join " + code, 60s).event, "joined");

    // Alice places a 2x4 on the room's brick.
    const Answer held = Ask(*alice, "hold 4x2");
    ASSERT_EQ(held.event, "held");
    ASSERT_EQ(Ask(*alice, "hand 0.01 0.08 0.51 0 3 0").event, "hand");
    const Answer placed = Ask(*alice, "release");
    ASSERT_TRUE(placed.snapped) << placed.message;
    ASSERT_EQ(placed.pos.size(), 3u);
    EXPECT_NEAR(placed.pos[1], 0.067136f, 1e-5f);

    // Bob sees it at the same pose; the backend has it.
    ASSERT_EQ(Ask(*bob, "await " + held.uuid).event, "seen");
    const auto bobBricks = SceneBricks<BrickLine>(*bob);
    const BrickLine* seen = Find(bobBricks, held.uuid);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->type, "4x2");
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen->pos[i], placed.pos[i], 1e-4f);
    ASSERT_TRUE(StoredEventually(code, held.uuid, true));
    const auto stored = Fetched(code);
    const FetchedBrick* kept = Find(stored, held.uuid);
    ASSERT_TRUE(kept);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(kept->pos[i], placed.pos[i], 1e-4f);

    // Bob takes it: Alice's placed brick gives way to Bob's held one, the backend forgets it.
    EXPECT_EQ(Ask(*bob, "take " + held.uuid).event, "taken");
    EXPECT_EQ(Ask(*alice, "await " + held.uuid + " held").event, "seen");
    EXPECT_TRUE(StoredEventually(code, held.uuid, false));

    // Alice locks the room. Bob's release under the room's brick (where it would snap up) no
    // longer snaps: his brick falls, out of the world, and is gone for both.
    EXPECT_TRUE(Ask(*alice, "rules lock on").locked);
    bool locked = false;
    for (int i = 0; i < 100 && !locked; ++i) {
        locked = Ask(*bob, "rules").locked;
        if (!locked) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(locked);
    EXPECT_NE(Ask(*bob, "rules lock off").message.find("not allowed"), std::string::npos);
    ASSERT_EQ(Ask(*bob, "hand 0.01 -0.072 0.51").event, "hand");
    const Answer dropped = Ask(*bob, "release");
    EXPECT_EQ(dropped.event, "released");
    EXPECT_FALSE(dropped.snapped);
    for (auto* client : {bob.get(), alice.get()}) {
        EXPECT_EQ(Ask(*client, "await " + held.uuid + " gone").event, "seen");
    }
    EXPECT_FALSE(Find(Fetched(code), held.uuid));
    EXPECT_TRUE(Find(Fetched(code), "0f8fad5b-d9cb-469f-a165-70867728950e"));

    // Only the owner unlocks, and the room service takes it from her (her ticket told it she
    // owns the room).
    EXPECT_FALSE(Ask(*alice, "rules lock off").locked);
    for (int i = 0; i < 100 && locked; ++i) {
        locked = Ask(*bob, "rules").locked;
        if (locked) std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(locked);

    for (auto* client : {alice.get(), bob.get()}) {
        client->WriteLine("quit");
        EXPECT_EQ(client->Wait(20s), 0);
    }
}

}  // namespace
}  // namespace tessellon::testing
