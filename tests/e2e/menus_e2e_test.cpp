// The menu board's flows over real processes: the backend service, the room service and a
// headless console client on loopback.
#include <thread>

#include <httplib.h>

#include <gtest/gtest.h>

#include "tests/e2e/end_to_end_test.h"

namespace tessellon::testing {
namespace {

using namespace std::chrono_literals;

// Works the menu board of headless clients through text commands, then reads back what the board
// shows as pages of texts, images and toggles addressed by path. Each test gets fresh services and
// starts from clients that are in no room, so it must create and join one before the in-game pages
// can be used. Other lines may come between answers, so most reads wait for a line holding a given
// piece of text, and each answer is read before the next command is sent. What arrives by way of
// another process, such as a player's nickname or a changed rule, is polled until it shows or the
// tries run out.
struct RecentRow {
    int row = -1;
    std::string code;
    std::string name;
    // The label as displayed, such as "1 brick", so it is text and not a number.
    std::string bricks;
    template <class V>
    void Fields(V& v) {
        v("row", row);
        v("code", code);
        v("name", name);
        v("bricks", bricks);
    }
};
struct RecentAnswer {
    std::string event;
    std::vector<RecentRow> rooms;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("rooms", rooms);
    }
};

// Serves both lists of a page: entries in `texts` are read for their text, entries in `images` for
// their sprite.
struct NamedText {
    std::string name;
    std::string text;
    std::string sprite;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("text", text);
        v("sprite", sprite);
    }
};
struct NamedControl {
    std::string name;
    bool interactable = false;
    // Empty when the answer gives no on/off state, which keeps "unknown" apart from "off":
    // comparing an empty value with true or with false fails either way.
    std::optional<bool> isOn;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("interactable", interactable);
        v("isOn", isOn);
    }
};
// Element names are full paths that begin with the page, such as "RoomMenuPage/LockRoomToggle",
// and the lookups below need an exact match.
struct PageAnswer {
    std::string name;
    std::vector<NamedText> texts;
    std::vector<NamedText> images;
    std::vector<NamedControl> toggles;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("texts", texts);
        v("images", images);
        v("toggles", toggles);
    }
    // A missing path gives a marker text instead of an empty string, so a failed comparison prints
    // which element was not found.
    std::string Text(const std::string& path) const {
        for (const NamedText& t : texts)
            if (t.name == path) return t.text;
        return "<no text " + path + ">";
    }
    // Returns a copy. A missing toggle comes back as not interactable with an empty isOn, so a
    // check that expects an isOn value is the one that also proves the toggle exists.
    NamedControl Toggle(const std::string& path) const {
        for (const NamedControl& t : toggles)
            if (t.name == path) return t;
        return {"<no toggle " + path + ">", false, std::nullopt};
    }
};
struct PagesAnswer {
    std::string event;
    std::vector<PageAnswer> pages;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("pages", pages);
    }
};
// clientId matters beyond the join: the players page names its rows after it.
struct JoinedAnswer {
    std::string event;
    int clientId = -1;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("clientId", clientId);
    }
};

struct Answer {
    std::string event;
    std::string code;
    std::string status;
    std::string top;
    std::string url;
    // Starts as true, the opposite of what the export test expects, so an answer without the key
    // can't pass.
    bool exportInteractable = true;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("status", status);
        v("top", top);
        v("url", url);
        v("exportInteractable", exportInteractable);
    }
};

class MenusEndToEnd : public EndToEndTest {
protected:
    MenusEndToEnd() : EndToEndTest("menus") {}

    // Puts one brick into the room under the first test's user id; this is the brick that the
    // recent room's "1 brick" label counts.
    void SubmitBrick(const std::string& code, const std::string& uuid) {
        EXPECT_EQ(services->SubmitBrick({.room = code,
                                         .uuid = uuid,
                                         .x = 0.5f,
                                         .y = 0.0f,
                                         .z = 0.5f,
                                         .color = -65536,
                                         .userId = "dana-e2e-04"}),
                  "done");
    }
};

TEST_F(MenusEndToEnd, ARecentRoomsRowJoinsAndItsExportListsTheRoomsFilesOnItsDownloadPage) {
    auto dana = Client("dana-e2e-04");
    dana->WriteLine("export");
    // Reads the very next line, since nothing else has been asked yet. value_or turns a timeout
    // into an empty text, so the search fails instead of dereferencing nothing.
    EXPECT_NE(dana->ReadLine(10s).value_or("").find("not in a room"), std::string::npos);

    dana->WriteLine("create Export Room");
    const Answer created = Parse<Answer>(dana->ReadLine(30s));
    ASSERT_EQ(created.event, "room-created") << created.status;
    SubmitBrick(created.code, "0f8fad5b-d9cb-469f-a165-70867728950e");
    dana->WriteLine("join " + created.code);
    // Waits for this exact event and passes over lines that come before it; joining gets 60 s.
    ASSERT_EQ(Parse<Answer>(dana->ReadLineContaining(R"("event":"joined")", 60s)).event, "joined");
    dana->WriteLine("leave");
    ASSERT_EQ(Parse<Answer>(dana->ReadLineContaining(R"("event":"left")", 30s)).event, "left");

    // Back on the main menu the room is the first recent room, named by the backend.
    dana->WriteLine("recent");
    // The raw line is kept so that the failed checks below can print it.
    const auto recentLine = dana->ReadLineContaining("\"recent\"", 30s);
    ASSERT_TRUE(recentLine);
    const auto recent = FromJson<RecentAnswer>(*recentLine);
    ASSERT_TRUE(recent.Ok()) << *recentLine;
    // Exactly one room, because the services are new for each test and this user has joined a
    // single room.
    ASSERT_EQ(recent.Value().rooms.size(), 1u) << *recentLine;
    const RecentRow& row = recent.Value().rooms[0];
    EXPECT_EQ(row.code, created.code);
    EXPECT_EQ(row.name, "Export Room");
    EXPECT_EQ(row.bricks, "1 brick");

    dana->WriteLine("recent 0");
    // The pattern leaves the closing quote open, so any event that begins with "join" ends the
    // wait. If it isn't "joined", the assertion shows the status instead of running into the
    // timeout.
    const Answer rejoined = Parse<Answer>(dana->ReadLineContaining(R"("event":"join)", 60s));
    ASSERT_EQ(rejoined.event, "joined") << rejoined.status;
    EXPECT_EQ(rejoined.code, created.code);

    dana->WriteLine("export");
    const Answer started = Parse<Answer>(dana->ReadLineContaining("\"export\"", 30s));
    EXPECT_EQ(started.top, "Your export has been started!\n\nYou can download the files at:");
    // The page address is the backend's own URL followed by the room code, and the same path is
    // fetched below.
    EXPECT_EQ(started.url, backendUrl + "/exports/" + created.code);
    EXPECT_FALSE(started.exportInteractable);

    dana->WriteLine("press UrlButton");
    EXPECT_EQ(Parse<Answer>(dana->ReadLineContaining(R"("event":"pressed")", 10s)).event,
              "pressed");

    // The backend exports in the background; its page lists the files once they are ready.
    httplib::Client http(backendUrl);
    std::string page;
    // Up to 100 tries, 100 ms apart, so about 10 s plus the requests. The last page is kept, and
    // the checks after the loop print it if the files never became ready.
    for (int tries = 0; tries < 100; ++tries) {
        auto answer = http.Get("/exports/" + created.code);
        // A failed connection gives an empty result, which must be ruled out before the body is
        // read.
        ASSERT_TRUE(answer);
        page = answer->body;
        if (page.find("Your files are ready") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(page.find("Your files are ready"), std::string::npos) << page;
    EXPECT_NE(page.find(".gltf"), std::string::npos) << page;
    EXPECT_NE(page.find(".obj"), std::string::npos) << page;

    // The first export began moments ago, so this one falls inside the five-minute wait and must
    // be turned down with a message.
    dana->WriteLine("export");
    EXPECT_EQ(Parse<Answer>(dana->ReadLineContaining("\"export\"", 30s)).top,
              "Error: Please wait at least 5 minutes between exports.");

    dana->WriteLine("quit");
    EXPECT_EQ(dana->Wait(20s), 0);
}

TEST_F(MenusEndToEnd, ThePlayerListShowsWhoIsInTheRoomAndMutesThem) {
    auto alice = Client("alice-menus-05");
    auto bob = Client("bob-menus-06");
    // No nickname stored yet: each types one on the nickname page.
    for (auto [client, name] : {std::pair{alice.get(), "Alice"}, std::pair{bob.get(), "Bob"}}) {
        client->WriteLine(std::string("type ") + name);
        // The answer must echo the typed name, which shows that the text reached the field before
        // it is submitted.
        ASSERT_NE(client->ReadLineContaining(R"("event":"typed")", 20s).value_or("").find(name),
                  std::string::npos);
        client->WriteLine("press EnterNamePage/SubmitButton");
        ASSERT_EQ(Parse<Answer>(client->ReadLineContaining(R"("event":"pressed")", 10s)).event,
                  "pressed");
    }
    alice->WriteLine("create Players Room");
    const Answer created = Parse<Answer>(alice->ReadLineContaining("room-created", 30s));
    alice->WriteLine("join " + created.code);
    // Both join answers are kept for their client ids, which the row paths need.
    const auto aliceJoined =
        Parse<JoinedAnswer>(alice->ReadLineContaining(R"("event":"joined")", 60s));
    bob->WriteLine("join " + created.code);
    const auto bobJoined = Parse<JoinedAnswer>(bob->ReadLineContaining(R"("event":"joined")", 60s));
    ASSERT_EQ(bobJoined.event, "joined");

    alice->WriteLine("menu");
    ASSERT_NE(alice->ReadLineContaining("\"menu\"", 10s).value_or("").find("\"open\":true"),
              std::string::npos);
    // The players page is opened from the in-game menu, so the menu has to be open first.
    alice->WriteLine("press InGameMain/PlayersButton");
    ASSERT_EQ(Parse<Answer>(alice->ReadLineContaining(R"("event":"pressed")", 10s)).event,
              "pressed");
    // With client id 2, for example, the path is "PlayersMenu/List/Player2"; the button names are
    // added to it below.
    const std::string bobRow = "PlayersMenu/List/Player" + std::to_string(bobJoined.clientId);
    // The players page as the console lists it (an empty page when the answer is missing).
    auto listed = [&] {
        // Each call asks the client again, so the result is a snapshot. One page is asked for, so
        // the front one is it.
        alice->WriteLine("pages PlayersMenu");
        auto answer = Parse<PagesAnswer>(alice->ReadLineContaining("\"pages\"", 10s));
        return answer.pages.empty() ? PageAnswer{} : answer.pages.front();
    };
    std::vector<std::string> names;
    // Another player's row may take a moment to appear, so the page is read up to 50 times, 100 ms
    // apart. The names are cleared on each try so that rows from an earlier look don't add up.
    for (int tries = 0; tries < 50; ++tries) {
        names.clear();
        const PageAnswer page = listed();
        for (const auto& text : page.texts)
            if (text.name.ends_with("/NameText")) names.push_back(text.text);
        if (names.size() == 2) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(names, (std::vector<std::string>{"Alice", "Bob"}))
        << "the local player first, every player by the nickname of their avatar";

    alice->WriteLine("press " + bobRow + "/MicButton");
    ASSERT_EQ(Parse<Answer>(alice->ReadLineContaining(R"("event":"pressed")", 10s)).event,
              "pressed");
    // Stays empty if the row has no such image, so a missing button fails the comparison as well.
    std::string sprite;
    const PageAnswer afterMute = listed();
    for (const auto& image : afterMute.images)
        if (image.name == bobRow + "/MicButton") sprite = image.sprite;
    EXPECT_EQ(sprite, "Sprites/MicMuted");
    // The same button on Alice's own row must answer with an error event, so that is the line
    // waited for.
    alice->WriteLine("press PlayersMenu/List/Player" + std::to_string(aliceJoined.clientId) +
                     "/MicButton");
    EXPECT_NE(
        alice->ReadLineContaining(R"("event":"error")", 10s).value_or("").find("not interactable"),
        std::string::npos)
        << "no mute on one's own row";

    bob->WriteLine("quit");
    // Bob's process has ended before the rows are counted, yet Alice's list may still lag behind,
    // hence the polling for up to about 10 s.
    EXPECT_EQ(bob->Wait(20s), 0);
    size_t rows = 0;
    for (int tries = 0; tries < 100; ++tries) {
        rows = 0;
        const PageAnswer page = listed();
        for (const auto& text : page.texts)
            if (text.name.ends_with("/NameText")) ++rows;
        if (rows == 1) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(rows, 1u) << "rebuilt when Bob left";
    alice->WriteLine("quit");
    EXPECT_EQ(alice->Wait(20s), 0);
}

TEST_F(MenusEndToEnd, OnlyTheRoomsOwnerChangesItsRulesAndEveryoneSeesThem) {
    auto alice = Client("alice-rules-07");
    auto bob = Client("bob-rules-08");
    for (auto* client : {alice.get(), bob.get()}) {
        // The name itself plays no part in this test, so both players use the same one; it just
        // gets them past the nickname page.
        client->WriteLine("type Builder");
        ASSERT_TRUE(client->ReadLineContaining(R"("event":"typed")", 20s));
        client->WriteLine("press EnterNamePage/SubmitButton");
        ASSERT_EQ(Parse<Answer>(client->ReadLineContaining(R"("event":"pressed")", 10s)).event,
                  "pressed");
    }
    // Alice creates the room, which makes her its owner; Bob merely joins.
    alice->WriteLine("create Rules Room");
    const Answer created = Parse<Answer>(alice->ReadLineContaining("room-created", 30s));
    for (auto* client : {alice.get(), bob.get()}) {
        client->WriteLine("join " + created.code);
        ASSERT_EQ(Parse<JoinedAnswer>(client->ReadLineContaining(R"("event":"joined")", 60s)).event,
                  "joined");
        client->WriteLine("menu");
        ASSERT_TRUE(client->ReadLineContaining("\"menu\"", 10s));
        // Both clients open the room menu here, so later steps can read and press its toggles on
        // either side.
        client->WriteLine("press InGameMain/RoomMenuButton");
        ASSERT_EQ(Parse<Answer>(client->ReadLineContaining(R"("event":"pressed")", 10s)).event,
                  "pressed");
    }
    // Takes the client as a parameter because the same page is compared from the owner's side and
    // the other player's side.
    auto roomMenu = [](ChildProcess& client) {
        client.WriteLine("pages RoomMenuPage");
        auto answer = Parse<PagesAnswer>(client.ReadLineContaining("\"pages\"", 10s));
        return answer.pages.empty() ? PageAnswer{} : answer.pages.front();
    };
    const char* const toggles[] = {"RoomMenuPage/LockRoomToggle", "RoomMenuPage/LowGravityToggle",
                                   "RoomMenuPage/BlockedFromMovingThroughBricksToggle"};

    const PageAnswer owner = roomMenu(*alice);
    EXPECT_EQ(owner.Text("RoomMenuPage/RoomMenuSubtitle"),
              "You are the room owner, so you can make changes.");
    for (const char* toggle : toggles) {
        EXPECT_TRUE(owner.Toggle(toggle).interactable) << toggle;
        // The comparison is with an optional, so it fails for a toggle without a state as well as
        // for one that is on.
        EXPECT_EQ(owner.Toggle(toggle).isOn, false) << toggle;
    }
    alice->WriteLine("press RoomMenuPage/LowGravityToggle");
    // The toggle was just seen off, so one press turns it on, and the answer to the press already
    // carries the new state.
    EXPECT_NE(
        alice->ReadLineContaining(R"("event":"pressed")", 10s).value_or("").find(R"("isOn":true)"),
        std::string::npos);

    // The other player: every toggle greyed out, showing the owner's change once it arrives.
    PageAnswer other;
    for (int tries = 0; tries < 50; ++tries) {
        other = roomMenu(*bob);
        if (other.Toggle("RoomMenuPage/LowGravityToggle").isOn == true) break;
        std::this_thread::sleep_for(100ms);
    }
    // Subtitle and toggles come from the same snapshot, so they describe one state of Bob's page.
    EXPECT_EQ(other.Text("RoomMenuPage/RoomMenuSubtitle"),
              "Only the room owner can change these settings.");
    for (const char* toggle : toggles) EXPECT_FALSE(other.Toggle(toggle).interactable) << toggle;
    EXPECT_EQ(other.Toggle("RoomMenuPage/LowGravityToggle").isOn, true);
    // Pressing a greyed-out toggle must answer with an error.
    bob->WriteLine("press RoomMenuPage/LockRoomToggle");
    EXPECT_NE(
        bob->ReadLineContaining(R"("event":"error")", 10s).value_or("").find("not interactable"),
        std::string::npos);
    // Read from Alice's client, to show that Bob's refused press didn't change the rule on the
    // owner's side.
    EXPECT_EQ(roomMenu(*alice).Toggle("RoomMenuPage/LockRoomToggle").isOn, false);

    for (auto* client : {alice.get(), bob.get()}) {
        client->WriteLine("quit");
        EXPECT_EQ(client->Wait(20s), 0);
    }
}

}  // namespace
}  // namespace tessellon::testing
