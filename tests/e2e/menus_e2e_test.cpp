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
    ASSERT_EQ(Parse(dana->ReadLineContaining("joined", 60s)).event, "joined");
    dana->WriteLine("leave");
    ASSERT_EQ(Parse(dana->ReadLineContaining("left", 30s)).event, "left");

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
    const Answer rejoined = Parse(dana->ReadLineContaining("join", 60s));
    ASSERT_EQ(rejoined.event, "joined") << rejoined.status;
    EXPECT_EQ(rejoined.code, created.code);

    dana->WriteLine("export");
    const Answer started = Parse(dana->ReadLineContaining("\"export\"", 30s));
    EXPECT_EQ(started.top, "Your export has been started!\n\nYou can download the files at:");
    EXPECT_EQ(started.url, backendUrl + "/exports/" + created.code);
    EXPECT_FALSE(started.exportInteractable);

    dana->WriteLine("press UrlButton");
    EXPECT_EQ(Parse(dana->ReadLineContaining("pressed", 10s)).event, "pressed");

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

}  // namespace
}  // namespace tessellon::testing
