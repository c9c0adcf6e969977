// The picker over real processes: the backend service, the room service and two headless
// console clients on loopback. One player opens the picker, chooses a colour, takes a brick from
// a tile and places it; the other sees the brick in that colour.
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include <httplib.h>

#include <gtest/gtest.h>

#include "platform/engine/json.h"
#include "tests/support/child_process.h"

namespace tessellon::testing {
namespace {

using namespace std::chrono_literals;

inline constexpr const char* Secret = "the secret of this picker run, 32";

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
struct BricksAnswer {
    std::vector<BrickLine> bricks;
    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
    }
};

template <class T>
T Parse(const std::optional<std::string>& line) {
    EXPECT_TRUE(line) << "no answer";
    if (!line) return T{};
    auto parsed = FromJson<T>(*line);
    EXPECT_TRUE(parsed.Ok()) << parsed.Error() << " in " << *line;
    return parsed.Ok() ? parsed.Value() : T{};
}

std::string LastWord(const std::optional<std::string>& line) {
    if (!line) return {};
    return line->substr(line->rfind(' ') + 1);
}

class PickerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tessellon-picker-e2e-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        backend.emplace(TESSELLON_BACKEND_EXE,
                        std::vector<std::string>{"--listen", "127.0.0.1:0", "--room-ticket-secret",
                                                 Secret, "--data", (dir / "backend").string()},
                        (dir / "backend.log").string());
        backendUrl = LastWord(backend->ReadLineContaining("listening on", 20s));
        rooms.emplace(
            TESSELLON_ROOMS_EXE,
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--room-ticket-secret", Secret},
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
            std::vector<std::string>{"--headless", "--console", "--skip-tutorial", "--user-id",
                                     user, "--data", (dir / user).string(), "--backend", backendUrl,
                                     "--rooms", roomsAddress},
            (dir / (user + ".log")).string());
    }
    static Answer Ask(ChildProcess& client, const std::string& command,
                      std::chrono::milliseconds timeout = 30s) {
        client.WriteLine(command);
        return Parse<Answer>(client.ReadLineContaining("\"event\"", timeout));
    }
    static std::vector<BrickLine> Bricks(ChildProcess& client) {
        client.WriteLine("bricks");
        return Parse<BricksAnswer>(client.ReadLineContaining("\"bricks\"", 10s)).bricks;
    }
    // A 2x4 in the room to build on, stored before anyone joins.
    void StoreBaseBrick(const std::string& code) {
        httplib::Client http(backendUrl);
        httplib::Params base{{"posx", "0"},
                             {"posy", "0"},
                             {"posz", "0.5"},
                             {"rotx", "0"},
                             {"roty", "0"},
                             {"rotz", "0"},
                             {"rotw", "1"},
                             {"type", "4x2"},
                             {"matId", "0"},
                             {"color", "-1"},
                             {"room", "v0.2-" + code},
                             {"brickid", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
                             {"userid", "ana-picker-01"},
                             {"headClientId", "-1"},
                             {"timestamp", "1000"}};
        auto stored = http.Post("/brick-submit2", base);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->body, "done");
    }

    std::filesystem::path dir;
    std::optional<ChildProcess> backend;
    std::optional<ChildProcess> rooms;
    std::string backendUrl;
    std::string roomsAddress;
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
    for (const BrickLine& brick : Bricks(*ben)) {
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
