// A griefed room restored over real processes: the backend service, the room service and two
// headless console clients on loopback. The griefer takes a brick away and adds one; the owner
// restores the room to the moment before, both players see exactly the room as it was, and the
// restore is undone the same way.
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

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
    double time = 0;
    std::int64_t placed = 0;
    std::int64_t removed = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("uuid", uuid);
        v("message", message);
        v("snapped", snapped);
        v("time", time);
        v("placed", placed);
        v("removed", removed);
    }
};
struct HistoryLine {
    double time = 0;
    std::string user;
    std::string kind;
    std::string uuid;
    template <class V>
    void Fields(V& v) {
        v("time", time);
        v("user", user);
        v("kind", kind);
        v("uuid", uuid);
    }
};
struct HistoryAnswer {
    std::string event;
    std::int64_t total = 0;
    std::vector<HistoryLine> entries;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("total", total);
        v("entries", entries);
    }
};
// A brick as a player's scene has it: uuid, type, colour and pose.
struct BrickLine {
    std::string uuid;
    std::string type;
    std::vector<float> pos;
    std::vector<float> rot;
    int color = 0;
    bool operator==(const BrickLine&) const = default;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("pos", pos);
        v("rot", rot);
        v("color", color);
    }
};

constexpr const char* Owner = "alice-history-01";
constexpr const char* Griefer = "bob-history-02";
const std::string BaseA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string BaseB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string BaseC = "16fd2706-8baf-433b-82eb-8c7fada847da";

class HistoryEndToEnd : public EndToEndTest {
protected:
    HistoryEndToEnd() : EndToEndTest("history") {}
    LoopbackOptions Options() override { return {.ticketSecret = TestTicketSecret}; }

    static Answer Ask(ChildProcess& client, const std::string& command,
                      std::chrono::milliseconds timeout = 30s) {
        return AskAs<Answer>(client, command, timeout);
    }
    // In uuid order, so that two scenes compare as lists.
    static std::vector<BrickLine> Bricks(ChildProcess& client) {
        auto bricks = SceneBricks<BrickLine>(client);
        std::sort(bricks.begin(), bricks.end(),
                  [](const BrickLine& a, const BrickLine& b) { return a.uuid < b.uuid; });
        return bricks;
    }
    // Asks until the scene holds exactly these bricks (for up to 20 s); the last look.
    static std::vector<BrickLine> BricksBecome(ChildProcess& client,
                                               const std::vector<BrickLine>& wanted) {
        std::vector<BrickLine> seen;
        for (int i = 0; i < 200; ++i) {
            seen = Bricks(client);
            if (seen == wanted) break;
            std::this_thread::sleep_for(100ms);
        }
        return seen;
    }
    // The stored room (the backend's download), once it holds the uuid or not (up to 10 s).
    std::string StoredWith(const std::string& code, const std::string& uuid, bool present) {
        std::string body;
        for (int i = 0; i < 100; ++i) {
            body = services->FetchBricks(code, "e2e-reader");
            if ((body.find(uuid) != std::string::npos) == present) break;
            std::this_thread::sleep_for(100ms);
        }
        return body;
    }
};

TEST_F(HistoryEndToEnd, AGriefedRoomIsRestoredForBothPlayersAndTheRestoreIsUndone) {
    auto alice = Client(Owner);
    const Answer created = Ask(*alice, "create History Room");
    ASSERT_EQ(created.event, "room-created");
    const std::string code = created.code;
    const SubmittedBrick bases[] = {
        {.room = code, .uuid = BaseA, .x = 0.0f, .z = 0.5f, .color = -16776961, .userId = Owner},
        {.room = code, .uuid = BaseB, .x = 0.2f, .z = 0.5f, .color = -65536, .userId = Owner},
        {.room = code,
         .uuid = BaseC,
         .type = "2x2",
         .x = -0.2f,
         .z = 0.5f,
         .color = -16711936,
         .userId = Owner},
    };
    for (const SubmittedBrick& base : bases) {
        ASSERT_EQ(services->SubmitBrick(base), "done");
    }
    ASSERT_EQ(Ask(*alice, "join " + code, 60s).event, "joined");
    auto bob = Client(Griefer);
    ASSERT_EQ(Ask(*bob, "join " + code, 60s).event, "joined");

    // Alice builds on brick A, turned a little.
    const Answer held = Ask(*alice, "hold 4x2 -8355712");
    ASSERT_EQ(held.event, "held");
    ASSERT_EQ(Ask(*alice, "hand 0.01 0.08 0.51 0 3 0").event, "hand");
    ASSERT_TRUE(Ask(*alice, "release").snapped);
    ASSERT_EQ(Ask(*bob, "await " + held.uuid).event, "seen");
    const std::string storedBefore = StoredWith(code, held.uuid, true);
    const std::vector<BrickLine> before = Bricks(*alice);
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(BricksBecome(*bob, before), before);

    // The moment to go back to: the room's newest change, as the history tells it.
    HistoryAnswer history;
    for (int i = 0; i < 100; ++i) {
        alice->WriteLine("history");
        history = Parse<HistoryAnswer>(alice->ReadLineContaining("\"event\"", 20s));
        ASSERT_EQ(history.event, "history");
        if (history.total == 4) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(history.total, 4);
    ASSERT_EQ(history.entries[0].uuid, held.uuid);
    EXPECT_EQ(history.entries[0].user, std::string(Owner).substr(0, 8));
    const double beforeGrief = history.entries[0].time;

    // Bob grieves: takes brick C away (it falls out of the world) and adds a brick on B.
    ASSERT_EQ(Ask(*bob, "take " + BaseC).event, "taken");
    ASSERT_EQ(Ask(*bob, "hand -0.2 1.5 0.5").event, "hand");
    EXPECT_FALSE(Ask(*bob, "release").snapped);
    const Answer added = Ask(*bob, "hold 2x2 -1");
    ASSERT_EQ(Ask(*bob, "hand 0.21 0.08 0.51").event, "hand");
    ASSERT_TRUE(Ask(*bob, "release").snapped);
    for (auto* client : {alice.get(), bob.get()}) {
        EXPECT_EQ(Ask(*client, "await " + BaseC + " gone", 60s).event, "seen");
        EXPECT_EQ(Ask(*client, "await " + added.uuid).event, "seen");
    }
    StoredWith(code, BaseC, false);
    const std::string storedGriefed = StoredWith(code, added.uuid, true);
    const std::vector<BrickLine> griefed = Bricks(*alice);
    ASSERT_NE(griefed, before);

    // Only the owner may restore.
    const Answer refused = Ask(*bob, "restore " + std::to_string(beforeGrief));
    EXPECT_EQ(refused.event, "restore-failed");
    EXPECT_NE(refused.message.find("permissions"), std::string::npos) << refused.message;
    EXPECT_EQ(Bricks(*bob), griefed);

    // Alice restores: both scenes and the stored room are exactly as before.
    char at[64];
    std::snprintf(at, sizeof(at), "%.6f", beforeGrief + 1e-6);
    const Answer restored = Ask(*alice, std::string("restore ") + at, 60s);
    ASSERT_EQ(restored.event, "restored") << restored.message;
    EXPECT_EQ(restored.placed, 1);
    EXPECT_EQ(restored.removed, 1);
    EXPECT_EQ(BricksBecome(*alice, before), before);
    EXPECT_EQ(BricksBecome(*bob, before), before);
    EXPECT_EQ(services->FetchBricks(code, "e2e-reader"), storedBefore);

    // And undone: back to the moment just before the restore.
    std::snprintf(at, sizeof(at), "%.6f", restored.time - 0.001);
    const Answer undone = Ask(*alice, std::string("restore ") + at, 60s);
    ASSERT_EQ(undone.event, "restored") << undone.message;
    EXPECT_EQ(BricksBecome(*alice, griefed), griefed);
    EXPECT_EQ(BricksBecome(*bob, griefed), griefed);
    EXPECT_EQ(services->FetchBricks(code, "e2e-reader"), storedGriefed);

    for (auto* client : {alice.get(), bob.get()}) {
        client->WriteLine("quit");
        EXPECT_EQ(client->Wait(20s), 0);
    }
}

}  // namespace
}  // namespace tessellon::testing
