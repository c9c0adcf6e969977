// The hands over real processes: the backend service, the room service and two headless
// console clients on loopback. One player's ghost shows where the brick lands; the other takes
// the placed brick with a grip press; favourites and a dispenser give bricks through the face
// buttons and the grip.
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

// Plays one long scenario in a single room through two console clients, sending one command at a
// time and reading its JSON answer into a struct whose Fields names the keys. Each step builds on
// the state the last one left: the uuid from Alice's hold is the brick Bob later grips, and the
// scene listed after the favourite spawns is the baseline for the dispenser. The steps therefore
// can't be reordered. Changes that must cross from one client to the other are waited for with
// "await" before they are relied on.
inline constexpr const char* Base = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Shared by commands that answer with different keys, so one answer fills just some of the fields:
// `visible` is read after "ghost", `holding` after "hover", `snapped` after "release".
struct Answer {
    std::string event;
    std::string code;
    std::string uuid;
    std::string message;
    std::string holding;
    bool snapped = false;
    bool visible = false;
    std::vector<float> pos;
    std::vector<float> rot;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("uuid", uuid);
        v("message", message);
        v("holding", holding);
        v("snapped", snapped);
        v("visible", visible);
        v("pos", pos);
        v("rot", rot);
    }
};
struct BrickLine {
    std::string uuid;
    std::string type;
    int color = 0;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("type", type);
        v("color", color);
    }
};
struct Pulse {
    std::string hand;
    std::string kind;
    float frequency = 0;
    float amplitude = 0;
    float duration = 0;
    template <class V>
    void Fields(V& v) {
        v("hand", hand);
        v("kind", kind);
        v("frequency", frequency);
        v("amplitude", amplitude);
        v("duration", duration);
    }
};
struct HapticsAnswer {
    std::vector<Pulse> requests;
    template <class V>
    void Fields(V& v) {
        v("requests", requests);
    }
};
struct Favourite {
    std::string button;
    std::string type;
    int color = 0;
    template <class V>
    void Fields(V& v) {
        v("button", button);
        v("type", type);
        v("color", color);
    }
};
struct FavouritesAnswer {
    int stored = 0;
    std::vector<Favourite> buttons;
    template <class V>
    void Fields(V& v) {
        v("stored", stored);
        v("buttons", buttons);
    }
};
struct Dispenser {
    std::string type;
    int materialId = 0;
    int color = 0;
    std::vector<float> pos;
    template <class V>
    void Fields(V& v) {
        v("type", type);
        v("materialId", materialId);
        v("color", color);
        v("pos", pos);
    }
};
struct DispensersAnswer {
    std::vector<Dispenser> dispensers;
    template <class V>
    void Fields(V& v) {
        v("dispensers", dispensers);
    }
};

class HandsEndToEnd : public EndToEndTest {
protected:
    HandsEndToEnd() : EndToEndTest("hands") {}
    LoopbackOptions Options() override { return {.ticketSecret = TestTicketSecret}; }

    // T defaults to Answer, so a call names a type just for the list answers. AskAs waits for a
    // line with an "event" key, so those answers must carry one too, although their structs don't
    // read it.
    template <class T = Answer>
    static T Ask(ChildProcess& client, const std::string& command,
                 std::chrono::milliseconds timeout = 30s) {
        return AskAs<T>(client, command, timeout);
    }
    // Returns void because ASSERT_* needs it. A failed assertion leaves this helper, not the test
    // that called it.
    void StoreBase(const std::string& code) {
        ASSERT_EQ(services->SubmitBrick({.room = code,
                                         .uuid = Base,
                                         .type = "4x2",
                                         .color = -16776961,
                                         .userId = "alice-hands-01"}),
                  "done");
    }
};

TEST_F(HandsEndToEnd, GhostGripTakeFavouritesAndDispensersOverTheRealServices) {
    auto alice = Client("alice-hands-01");
    const Answer created = Ask(*alice, "create Hands Room");
    ASSERT_EQ(created.event, "room-created");
    const std::string code = created.code;
    // Stored before anyone joins, so the base is already part of the room and needs no "await".
    StoreBase(code);
    ASSERT_EQ(Ask(*alice, "join " + code, 60s).event, "joined");
    auto bob = Client("bob-hands-02");
    ASSERT_EQ(Ask(*bob, "join " + code, 60s).event, "joined");

    // Alice holds a 2x4 over the room's brick: the ghost shows where it will go, and it goes
    // exactly there, with a pulse in her hand.
    const Answer held = Ask(*alice, "hold 4x2");
    ASSERT_EQ(held.event, "held");
    // The hand is slightly off and turned by 3, which leaves the snap something to correct.
    ASSERT_EQ(Ask(*alice, "hand 0.01 0.08 0.51 0 3 0").event, "hand");
    // Asked before the release, while the brick is still in the hand; the answer is kept to
    // compare with the final pose.
    const Answer ghost = Ask(*alice, "ghost");
    ASSERT_TRUE(ghost.visible) << ghost.message;
    const Answer placed = Ask(*alice, "release");
    ASSERT_TRUE(placed.snapped);
    ASSERT_EQ(ghost.pos.size(), 3u);
    ASSERT_EQ(placed.pos.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(placed.pos[i], ghost.pos[i], 1e-6f);
    // The rotation has four components and is compared one by one, so the same rotation with all
    // signs flipped would not pass.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(placed.rot[i], ghost.rot[i], 1e-6f);
    // The newest request is taken from the back of the list, so pulses from earlier steps don't
    // disturb the check.
    const auto pulses = Ask<HapticsAnswer>(*alice, "haptics right").requests;
    ASSERT_FALSE(pulses.empty());
    EXPECT_EQ(pulses.back().kind, "pulse");
    EXPECT_FLOAT_EQ(pulses.back().frequency, 0.5f);
    EXPECT_FLOAT_EQ(pulses.back().amplitude, 0.5f);
    EXPECT_FLOAT_EQ(pulses.back().duration, 0.1f);

    // Bob grips the placed brick: his hand holds it under the same uuid, and Alice's placed
    // copy gives way.
    ASSERT_EQ(Ask(*bob, "await " + held.uuid).event, "seen");
    // Bob's hand goes to the brick after "await" has confirmed it is in his scene; before that
    // there would be nothing to hover.
    ASSERT_EQ(Ask(*bob, "hand 0.0 0.1 0.5").event, "hand");
    EXPECT_EQ(Ask(*bob, "hover").uuid, held.uuid);
    ASSERT_EQ(Ask(*bob, "button grip down").event, "button");
    std::string holding;
    // The button answer confirms the press, not the take, so the hold is polled: up to 100 looks,
    // 20 ms apart, about 2 s plus the round trips.
    for (int i = 0; i < 100 && holding != held.uuid; ++i) {
        holding = Ask(*bob, "hover").holding;
        if (holding != held.uuid) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(holding, held.uuid);
    EXPECT_EQ(Ask(*alice, "await " + held.uuid + " held").event, "seen");
    EXPECT_EQ(Ask(*bob, "await " + held.uuid + " held").event, "seen");
    // Let go where it was taken: it snaps back onto the base.
    ASSERT_EQ(Ask(*bob, "button grip up").event, "button");
    EXPECT_EQ(Ask(*bob, "await " + held.uuid + " placed").event, "seen");

    // A long press on Bob's upper face button, pointing at the base, stores it; a short press
    // makes one more of it.
    ASSERT_EQ(Ask(*bob, "hand 0.0 0.03 0.5").event, "hand");
    ASSERT_EQ(Ask(*bob, "hover").uuid, Base);
    // The number is the length of the press: 40 counts as long and stores, while the 5 used below
    // counts as short and spawns.
    ASSERT_EQ(Ask(*bob, "button upper 40").event, "button");
    const auto favourites = Ask<FavouritesAnswer>(*bob, "favourites");
    EXPECT_EQ(favourites.stored, 1);
    ASSERT_EQ(favourites.buttons.size(), 2u);
    EXPECT_EQ(favourites.buttons[1].type, "4x2");
    EXPECT_EQ(favourites.buttons[1].color, -16776961);
    // Counted after the long press, so the one extra brick can come from the short press alone.
    const std::size_t before = SceneBricks<BrickLine>(*bob).size();
    ASSERT_EQ(Ask(*bob, "hand 0.5 1.2 1.5").event, "hand");
    ASSERT_EQ(Ask(*bob, "button upper 5").event, "button");
    const auto after = SceneBricks<BrickLine>(*bob);
    ASSERT_EQ(after.size(), before + 1);
    // Alice's brick is also a 4x2, so it is left out by uuid along with the base; what remains
    // must be the spawned one.
    int spawnedBlue = 0;
    for (const BrickLine& b : after) {
        if (b.uuid != Base && b.uuid != held.uuid && b.type == "4x2" && b.color == -16776961)
            ++spawnedBlue;
    }
    EXPECT_EQ(spawnedBlue, 1);

    // A dispenser gives its type in its palette colour.
    const auto dispensers = Ask<DispensersAnswer>(*bob, "dispensers").dispensers;
    ASSERT_FALSE(dispensers.empty());
    const Dispenser& d = dispensers.front();
    ASSERT_EQ(d.pos.size(), 3u);
    // The position comes from the client's own list, so the test doesn't depend on where
    // dispensers stand. std::to_string writes six decimals.
    ASSERT_EQ(Ask(*bob, "hand " + std::to_string(d.pos[0]) + " " + std::to_string(d.pos[1]) + " " +
                            std::to_string(d.pos[2]))
                  .event,
              "hand");
    ASSERT_EQ(Ask(*bob, "button grip 3").event, "button");
    const auto withDispensed = SceneBricks<BrickLine>(*bob);
    ASSERT_EQ(withDispensed.size(), after.size() + 1);
    // The new brick is the one whose uuid is missing from the earlier list. With the size checked
    // as one more, a single brick should remain. The pointer refers into withDispensed.
    const BrickLine* dispensed = nullptr;
    for (const BrickLine& b : withDispensed) {
        bool known = false;
        for (const BrickLine& a : after) known = known || a.uuid == b.uuid;
        if (!known) dispensed = &b;
    }
    ASSERT_TRUE(dispensed);
    EXPECT_EQ(dispensed->type, d.type);
    EXPECT_EQ(dispensed->color, d.color);
    // Both structs default the colour to 0, so without this check two absent colours would compare
    // equal and prove nothing.
    EXPECT_NE(d.color, 0);

    for (auto* client : {alice.get(), bob.get()}) {
        // Waiting for exit code 0 also checks that each client shuts down in order within 20 s.
        client->WriteLine("quit");
        EXPECT_EQ(client->Wait(20s), 0);
    }
}

}  // namespace
}  // namespace tessellon::testing
