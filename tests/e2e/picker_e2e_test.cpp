// The picker over real processes: the backend service, the room service and two headless
// console clients on loopback. One player opens the picker, chooses a colour, takes a brick from
// a tile and places it; the other sees the brick in that colour.
#include <chrono>
#include <filesystem>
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
    std::string message;
    std::string uuid;
    std::string type;
    std::string hand;
    std::string tab;
    bool open = false;
    bool fullyOpen = false;
    bool snapped = false;
    std::int32_t color = 0;
    std::vector<float> hsv;
    int activeSpot = -1;
    int tiles = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("message", message);
        v("uuid", uuid);
        v("type", type);
        v("hand", hand);
        v("tab", tab);
        v("open", open);
        v("fullyOpen", fullyOpen);
        v("snapped", snapped);
        v("color", color);
        v("hsv", hsv);
        v("activeSpot", activeSpot);
        v("tiles", tiles);
    }
};
struct BrickLine {
    std::string uuid;
    std::string type;
    std::int32_t color = 0;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("color", color);
    }
};

class PickerEndToEnd : public EndToEndTest {
protected:
    PickerEndToEnd() : EndToEndTest("picker") {}
    LoopbackOptions Options() override { return {.ticketSecret = TestTicketSecret}; }

    static Answer Ask(ChildProcess& client, const std::string& command,
                      std::chrono::milliseconds timeout = 30s) {
        return AskAs<Answer>(client, command, timeout);
    }
    // A 2x4 in the room to build on, stored before anyone joins.
    void StoreBaseBrick(const std::string& code) {
        ASSERT_EQ(services->SubmitBrick({.room = code,
                                         .uuid = "7c9e6679-7425-40de-944b-e07fc1f90ae7",
                                         .type = "4x2",
                                         .color = -1,
                                         .userId = "ana-picker-01"}),
                  "done");
    }
};

TEST_F(PickerEndToEnd, ABrickTakenFromThePickerArrivesAtTheOtherPlayerInItsColour) {
    auto ana = Client("ana-picker-01");
    const Answer created = Ask(*ana, "create Picker Room");
    ASSERT_EQ(created.event, "room-created");
    StoreBaseBrick(created.code);

    // Outside a room the picker stays shut.
    EXPECT_EQ(Ask(*ana, "picker open left").message, "not in a room");
    ASSERT_EQ(Ask(*ana, "join " + created.code, 60s).event, "joined");
    auto ben = Client("ben-picker-02");
    ASSERT_EQ(Ask(*ben, "join " + created.code, 60s).event, "joined");

    // With the in-game menu up the trigger does not reach the picker.
    ASSERT_EQ(Ask(*ana, "menu").event, "menu");
    EXPECT_EQ(Ask(*ana, "picker open left").message, "the in-game menu is up");
    ASSERT_EQ(Ask(*ana, "menu").event, "menu");
    EXPECT_FALSE(Ask(*ana, "picker").open);

    const Answer opened = Ask(*ana, "picker open left");
    ASSERT_EQ(opened.event, "picker") << opened.message;
    EXPECT_TRUE(opened.fullyOpen);
    EXPECT_EQ(opened.hand, "left");
    EXPECT_EQ(opened.tab, "bricks");
    EXPECT_GT(opened.tiles, 0);

    const Answer coloured = Ask(*ana, "picker color 0.6 0.8 0.9");
    ASSERT_EQ(coloured.event, "picker") << coloured.message;
    ASSERT_EQ(coloured.hsv.size(), 3u);
    EXPECT_NEAR(coloured.hsv[0], 0.6f, 1e-5f);
    EXPECT_NE(coloured.color, opened.color);

    const Answer taken = Ask(*ana, "picker take 4x2");
    ASSERT_EQ(taken.event, "picker") << taken.message;
    EXPECT_EQ(taken.type, "4x2");
    EXPECT_EQ(taken.color, coloured.color);
    ASSERT_EQ(taken.uuid.size(), 36u);

    // Onto the room's brick with the hand that took it.
    ASSERT_EQ(Ask(*ana, "hand 0.01 0.08 0.51 0 3 0").event, "hand");
    const Answer placed = Ask(*ana, "release");
    ASSERT_TRUE(placed.snapped) << placed.message;

    ASSERT_EQ(Ask(*ben, "await " + taken.uuid).event, "seen");
    bool found = false;
    for (const BrickLine& brick : SceneBricks<BrickLine>(*ben)) {
        if (brick.uuid != taken.uuid) continue;
        found = true;
        EXPECT_EQ(brick.type, "4x2");
        EXPECT_EQ(brick.color, coloured.color);
    }
    EXPECT_TRUE(found);

    for (auto* client : {ana.get(), ben.get()}) {
        client->WriteLine("quit");
        EXPECT_EQ(client->Wait(20s), 0);
    }
}

}  // namespace
}  // namespace tessellon::testing
