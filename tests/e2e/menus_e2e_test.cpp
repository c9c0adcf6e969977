// The menu board's flows over real processes: the backend service, the room service and a
// headless console client on loopback.
#include <filesystem>
#include <random>
#include <thread>

#include <httplib.h>

#include <gtest/gtest.h>

#include "platform/engine/json.h"
#include "tests/e2e/child_process.h"

namespace tessellon::testing {
namespace {

using namespace std::chrono_literals;

struct RecentRow {
    int row = -1;
    std::string code;
    std::string name;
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
    std::optional<bool> isOn;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("interactable", interactable);
        v("isOn", isOn);
    }
};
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
    std::string Text(const std::string& path) const {
        for (const NamedText& t : texts)
            if (t.name == path) return t.text;
        return "<no text " + path + ">";
    }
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
struct JoinedAnswer {
    std::string event;
    int clientId = -1;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("clientId", clientId);
    }
};

template <class T>
T ParseAs(const std::optional<std::string>& line) {
    EXPECT_TRUE(line) << "no answer";
    if (!line) return T{};
    auto parsed = FromJson<T>(*line);
    EXPECT_TRUE(parsed.Ok()) << parsed.Error() << " in " << *line;
    return parsed.Ok() ? parsed.Value() : T{};
}

struct Answer {
    std::string event;
    std::string code;
    std::string status;
    std::string top;
    std::string url;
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

Answer Parse(const std::optional<std::string>& line) {
    EXPECT_TRUE(line) << "no answer";
    if (!line) return {};
    auto parsed = FromJson<Answer>(*line);
    EXPECT_TRUE(parsed.Ok()) << parsed.Error() << " in " << *line;
    return parsed.Ok() ? parsed.Value() : Answer{};
}

std::string LastWord(const std::optional<std::string>& line) {
    if (!line) return {};
    return line->substr(line->rfind(' ') + 1);
}

class MenusEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tessellon-menus-e2e-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        backend.emplace(TESSELLON_BACKEND_EXE,
                        std::vector<std::string>{"--listen", "127.0.0.1:0", "--data",
                                                 (dir / "backend").string()},
                        (dir / "backend.log").string());
        backendUrl = LastWord(backend->ReadLineContaining("listening on", 20s));
        rooms.emplace(TESSELLON_ROOMS_EXE, std::vector<std::string>{"--listen", "127.0.0.1:0"},
                      (dir / "rooms.log").string());
        roomsAddress = LastWord(rooms->ReadLineContaining("listening on", 20s));
        roomsAddress = roomsAddress.substr(roomsAddress.find("//") + 2);
        ASSERT_FALSE(backendUrl.empty());
        ASSERT_FALSE(roomsAddress.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::unique_ptr<ChildProcess> Client(const std::string& user) {
        return std::make_unique<ChildProcess>(
            TESSELLON_CLIENT_EXE,
            std::vector<std::string>{"--headless", "--console", "--user-id", user, "--data",
                                     (dir / user).string(), "--backend", backendUrl, "--rooms",
                                     roomsAddress},
            (dir / (user + ".log")).string());
    }

    void SubmitBrick(const std::string& code, const std::string& uuid) {
        httplib::Client http(backendUrl);
        httplib::Params form{{"posx", "0.5"},
                             {"posy", "0"},
                             {"posz", "0.5"},
                             {"rotx", "0"},
                             {"roty", "0"},
                             {"rotz", "0"},
                             {"rotw", "1"},
                             {"type", "4x2"},
                             {"matId", "0"},
                             {"color", "-65536"},
                             {"room", "v0.2-" + code},
                             {"brickid", uuid},
                             {"userid", "dana-e2e-04"},
                             {"headClientId", "-1"},
                             {"timestamp", "1000"}};
        auto answer = http.Post("/brick-submit2", form);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body, "done");
    }

    std::filesystem::path dir;
    std::optional<ChildProcess> backend;
    std::optional<ChildProcess> rooms;
    std::string backendUrl;
    std::string roomsAddress;
};

TEST_F(MenusEndToEnd, ARecentRoomsRowJoinsAndItsExportListsTheRoomsFilesOnItsDownloadPage) {
    auto dana = Client("dana-e2e-04");
    dana->WriteLine("export");
    EXPECT_NE(dana->ReadLine(10s).value_or("").find("not in a room"), std::string::npos);

    dana->WriteLine("create Export Room");
    const Answer created = Parse(dana->ReadLine(30s));
    ASSERT_EQ(created.event, "room-created") << created.status;
    SubmitBrick(created.code, "0f8fad5b-d9cb-469f-a165-70867728950e");
    dana->WriteLine("join " + created.code);
    ASSERT_EQ(Parse(dana->ReadLineContaining(R"("event":"joined")", 60s)).event, "joined");
    dana->WriteLine("leave");
    ASSERT_EQ(Parse(dana->ReadLineContaining(R"("event":"left")", 30s)).event, "left");

    // Back on the main menu the room is the first recent room, named by the backend.
    dana->WriteLine("recent");
    const auto recentLine = dana->ReadLineContaining("\"recent\"", 30s);
    ASSERT_TRUE(recentLine);
    const auto recent = FromJson<RecentAnswer>(*recentLine);
    ASSERT_TRUE(recent.Ok()) << *recentLine;
    ASSERT_EQ(recent.Value().rooms.size(), 1u) << *recentLine;
    const RecentRow& row = recent.Value().rooms[0];
    EXPECT_EQ(row.code, created.code);
    EXPECT_EQ(row.name, "Export Room");
    EXPECT_EQ(row.bricks, "1 brick");

    dana->WriteLine("recent 0");
    const Answer rejoined = Parse(dana->ReadLineContaining(R"("event":"join)", 60s));
    ASSERT_EQ(rejoined.event, "joined") << rejoined.status;
    EXPECT_EQ(rejoined.code, created.code);

    dana->WriteLine("export");
    const Answer started = Parse(dana->ReadLineContaining("\"export\"", 30s));
    EXPECT_EQ(started.top, "Your export has been started!\n\nYou can download the files at:");
    EXPECT_EQ(started.url, backendUrl + "/exports/" + created.code);
    EXPECT_FALSE(started.exportInteractable);

    dana->WriteLine("press UrlButton");
    EXPECT_EQ(Parse(dana->ReadLineContaining(R"("event":"pressed")", 10s)).event, "pressed");

    // The backend exports in the background; its page lists the files once they are ready.
    httplib::Client http(backendUrl);
    std::string page;
    for (int tries = 0; tries < 100; ++tries) {
        auto answer = http.Get("/exports/" + created.code);
        ASSERT_TRUE(answer);
        page = answer->body;
        if (page.find("Your files are ready") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(page.find("Your files are ready"), std::string::npos) << page;
    EXPECT_NE(page.find(".gltf"), std::string::npos) << page;
    EXPECT_NE(page.find(".obj"), std::string::npos) << page;

    dana->WriteLine("export");
    EXPECT_EQ(Parse(dana->ReadLineContaining("\"export\"", 30s)).top,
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
        ASSERT_NE(client->ReadLineContaining(R"("event":"typed")", 20s).value_or("").find(name),
                  std::string::npos);
        client->WriteLine("press EnterNamePage/SubmitButton");
        ASSERT_EQ(Parse(client->ReadLineContaining(R"("event":"pressed")", 10s)).event, "pressed");
    }
    alice->WriteLine("create Players Room");
    const Answer created = Parse(alice->ReadLineContaining("room-created", 30s));
    alice->WriteLine("join " + created.code);
    const auto aliceJoined =
        ParseAs<JoinedAnswer>(alice->ReadLineContaining(R"("event":"joined")", 60s));
    bob->WriteLine("join " + created.code);
    const auto bobJoined =
        ParseAs<JoinedAnswer>(bob->ReadLineContaining(R"("event":"joined")", 60s));
    ASSERT_EQ(bobJoined.event, "joined");

    alice->WriteLine("menu");
    ASSERT_NE(alice->ReadLineContaining("\"menu\"", 10s).value_or("").find("\"open\":true"),
              std::string::npos);
    alice->WriteLine("press InGameMain/PlayersButton");
    ASSERT_EQ(Parse(alice->ReadLineContaining(R"("event":"pressed")", 10s)).event, "pressed");
    const std::string bobRow = "PlayersMenu/List/Player" + std::to_string(bobJoined.clientId);
    // The players page as the console lists it (an empty page when the answer is missing).
    auto listed = [&] {
        alice->WriteLine("pages PlayersMenu");
        auto answer = ParseAs<PagesAnswer>(alice->ReadLineContaining("\"pages\"", 10s));
        return answer.pages.empty() ? PageAnswer{} : answer.pages.front();
    };
    std::vector<std::string> names;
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
    ASSERT_EQ(Parse(alice->ReadLineContaining(R"("event":"pressed")", 10s)).event, "pressed");
    std::string sprite;
    const PageAnswer afterMute = listed();
    for (const auto& image : afterMute.images)
        if (image.name == bobRow + "/MicButton") sprite = image.sprite;
    EXPECT_EQ(sprite, "Sprites/MicMuted");
    alice->WriteLine("press PlayersMenu/List/Player" + std::to_string(aliceJoined.clientId) +
                     "/MicButton");
    EXPECT_NE(
        alice->ReadLineContaining(R"("event":"error")", 10s).value_or("").find("not interactable"),
        std::string::npos)
        << "no mute on one's own row";

    bob->WriteLine("quit");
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
        client->WriteLine("type Builder");
        ASSERT_TRUE(client->ReadLineContaining(R"("event":"typed")", 20s));
        client->WriteLine("press EnterNamePage/SubmitButton");
        ASSERT_EQ(Parse(client->ReadLineContaining(R"("event":"pressed")", 10s)).event, "pressed");
    }
    alice->WriteLine("create Rules Room");
    const Answer created = Parse(alice->ReadLineContaining("room-created", 30s));
    for (auto* client : {alice.get(), bob.get()}) {
        client->WriteLine("join " + created.code);
        ASSERT_EQ(
            ParseAs<JoinedAnswer>(client->ReadLineContaining(R"("event":"joined")", 60s)).event,
            "joined");
        client->WriteLine("menu");
        ASSERT_TRUE(client->ReadLineContaining("\"menu\"", 10s));
        client->WriteLine("press InGameMain/RoomMenuButton");
        ASSERT_EQ(Parse(client->ReadLineContaining(R"("event":"pressed")", 10s)).event, "pressed");
    }
    auto roomMenu = [](ChildProcess& client) {
        client.WriteLine("pages RoomMenuPage");
        auto answer = ParseAs<PagesAnswer>(client.ReadLineContaining("\"pages\"", 10s));
        return answer.pages.empty() ? PageAnswer{} : answer.pages.front();
    };
    const char* const toggles[] = {"RoomMenuPage/LockRoomToggle", "RoomMenuPage/LowGravityToggle",
                                   "RoomMenuPage/BlockedFromMovingThroughBricksToggle"};

    const PageAnswer owner = roomMenu(*alice);
    EXPECT_EQ(owner.Text("RoomMenuPage/RoomMenuSubtitle"),
              "You are the room owner, so you can make changes.");
    for (const char* toggle : toggles) {
        EXPECT_TRUE(owner.Toggle(toggle).interactable) << toggle;
        EXPECT_EQ(owner.Toggle(toggle).isOn, false) << toggle;
    }
    alice->WriteLine("press RoomMenuPage/LowGravityToggle");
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
    EXPECT_EQ(other.Text("RoomMenuPage/RoomMenuSubtitle"),
              "Only the room owner can change these settings.");
    for (const char* toggle : toggles) EXPECT_FALSE(other.Toggle(toggle).interactable) << toggle;
    EXPECT_EQ(other.Toggle("RoomMenuPage/LowGravityToggle").isOn, true);
    bob->WriteLine("press RoomMenuPage/LockRoomToggle");
    EXPECT_NE(
        bob->ReadLineContaining(R"("event":"error")", 10s).value_or("").find("not interactable"),
        std::string::npos);
    EXPECT_EQ(roomMenu(*alice).Toggle("RoomMenuPage/LockRoomToggle").isOn, false);

    for (auto* client : {alice.get(), bob.get()}) {
        client->WriteLine("quit");
        EXPECT_EQ(client->Wait(20s), 0);
    }
}

}  // namespace
}  // namespace tessellon::testing
