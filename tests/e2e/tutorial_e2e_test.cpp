// The tutorial over real processes: the backend service, the room service and headless console
// clients on loopback. A first-time player is taken to the tutorial and plays it by the console's
// inputs as far as the parts in the game allow; the backend, which the player reaches through a
// counting relay, hears nothing, and neither does another player in a room of his own. A quit
// in the middle starts the tutorial again; leaving it through the menu does not.
#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/engine/json.h"
#include "tests/support/child_process.h"

namespace tessellon::testing {
namespace {

using namespace std::chrono_literals;

struct TutorialBrick {
    std::string which;
    std::vector<float> pos;
    template <class V>
    void Fields(V& v) {
        v("which", which);
        v("pos", pos);
    }
};
struct Answer {
    std::string event;
    std::string step;
    std::string text;
    std::string room;
    std::string stage;
    std::string status;
    std::string code;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("step", step);
        v("text", text);
        v("room", room);
        v("stage", stage);
        v("status", status);
        v("code", code);
    }
};
// The tutorial's answer: the generic fields and the tutorial's own bricks.
struct TutorialAnswer : Answer {
    std::vector<TutorialBrick> bricks;
    template <class V>
    void Fields(V& v) {
        Answer::Fields(v);
        v("bricks", bricks);
    }
};

template <class T = Answer>
T Parse(const std::optional<std::string>& line) {
    EXPECT_TRUE(line) << "no answer";
    if (!line) return {};
    auto parsed = FromJson<T>(*line);
    EXPECT_TRUE(parsed.Ok()) << parsed.Error() << " in " << *line;
    return parsed.Ok() ? parsed.Value() : T{};
}

std::string LastWord(const std::optional<std::string>& line) {
    if (!line) return {};
    return line->substr(line->rfind(' ') + 1);
}

// Passes every request on to the backend service and counts them.
class CountingRelay {
public:
    explicit CountingRelay(const std::string& backendUrl) : _backend(backendUrl) {
        auto relay = [this](const httplib::Request& request, httplib::Response& response) {
            ++_requests;
            httplib::Client client(_backend);
            auto answer = request.method == "POST"
                              ? client.Post(request.target, request.body,
                                            request.get_header_value("Content-Type"))
                              : client.Get(request.target);
            if (!answer) {
                response.status = 502;
                return;
            }
            response.status = answer->status;
            response.set_content(answer->body, answer->get_header_value("Content-Type"));
        };
        _server.Get(".*", relay);
        _server.Post(".*", relay);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~CountingRelay() {
        _server.stop();
        _thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    int requests() const { return _requests; }

private:
    std::string _backend;
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _requests{0};
};

class TutorialEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tessellon-tutorial-e2e-" + std::to_string(std::random_device{}()));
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
        relay.emplace(backendUrl);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // A player whose backend is behind the relay; the same user keeps the same settings.
    std::unique_ptr<ChildProcess> Player(const std::string& user, bool skipTutorial = false) {
        std::vector<std::string> arguments{"--headless", "--console",
                                           "--user-id",  user,
                                           "--data",     (dir / user).string(),
                                           "--backend",  skipTutorial ? backendUrl : relay->url(),
                                           "--rooms",    roomsAddress};
        if (skipTutorial) arguments.push_back("--skip-tutorial");
        return std::make_unique<ChildProcess>(TESSELLON_CLIENT_EXE, arguments,
                                              (dir / (user + ".log")).string());
    }
    template <class T = Answer>
    static T Ask(ChildProcess& player, const std::string& line,
                 std::chrono::milliseconds timeout = 30s) {
        player.WriteLine(line);
        return Parse<T>(player.ReadAnswer(timeout));
    }
    // Takes the tutorial's brick with the grip where it lies and lets go of it over the middle
    // of the table, `up` above the table.
    static void PlaceTutorialBrick(ChildProcess& player, const TutorialAnswer& tutorial, float up) {
        ASSERT_EQ(tutorial.bricks.size(), 1u);
        const std::vector<float>& p = tutorial.bricks[0].pos;
        ASSERT_EQ(p.size(), 3u);
        const std::string at =
            std::to_string(p[0]) + " " + std::to_string(p[1] + 0.02f) + " " + std::to_string(p[2]);
        EXPECT_EQ(Ask(player, "hand " + at).event, "hand");
        EXPECT_EQ(Ask(player, "button grip down right").event, "button");
        EXPECT_EQ(Ask(player, "hand " + at).event, "hand");  // the grip takes it meanwhile
        // The hand holds the brick where it took it, 2 cm below the hand.
        EXPECT_EQ(Ask(player, "hand 60.01 " + std::to_string(up + 0.02f) + " 0.21 0 3 0").event,
                  "hand");
        EXPECT_EQ(Ask(player, "button grip up right").event, "button");
    }

    std::filesystem::path dir;
    std::optional<ChildProcess> backend;
    std::optional<ChildProcess> rooms;
    std::optional<CountingRelay> relay;
    std::string backendUrl;
    std::string roomsAddress;
};

TEST_F(TutorialEndToEnd, AFirstTimePlayerIsTakenThroughTheStepsInAPrivateRoomTellingNoOne) {
    // Another player, building in a room of his own meanwhile.
    auto bob = Player("bob-tutorial-02", true);
    const Answer created = Ask(*bob, "create Bob's", 30s);
    ASSERT_EQ(created.event, "room-created") << created.status;
    ASSERT_EQ(Ask(*bob, "join " + created.code, 60s).event, "joined");

    auto alice = Player("alice-tutorial-01");
    std::vector<std::string> texts;
    TutorialAnswer at = Ask<TutorialAnswer>(*alice, "tutorial await 1", 60s);
    ASSERT_EQ(at.step, "1");
    EXPECT_EQ(at.room.rfind("tutorial-alice-tutorial-01", 0), 0u) << at.room;
    EXPECT_EQ(at.text.rfind("Welcome to Tessellon!", 0), 0u) << at.text;
    texts.push_back(at.text);

    EXPECT_EQ(Ask(*alice, "head 60 1.6 -0.8").event, "head");
    PlaceTutorialBrick(*alice, at, 0.05f);
    at = Ask<TutorialAnswer>(*alice, "tutorial await 2", 60s);
    ASSERT_EQ(at.step, "2");
    texts.push_back(at.text);
    PlaceTutorialBrick(*alice, at, 0.12f);

    // Walking, flying and turning: the keys stand in for the sticks' locomotion; the snap
    // turn is the game's own.
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"key L down", "key L up"}, {"key V down", "key V up"}, {"stick right 1 0 0.3", "rig"}};
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string step = std::to_string(i + 3);
        at = Ask<TutorialAnswer>(*alice, "tutorial await " + step, 60s);
        ASSERT_EQ(at.step, step);
        texts.push_back(at.text);
        Ask(*alice, inputs[i].first);
        Ask(*alice, "tutorial await " + std::to_string(i + 4), 60s);
        Ask(*alice, inputs[i].second);
    }
    at = Ask<TutorialAnswer>(*alice, "tutorial");
    ASSERT_EQ(at.step, "6") << "the picker's step waits for the picker";
    texts.push_back(at.text);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_FALSE(texts[i].empty());
        for (size_t j = 0; j < i; ++j) EXPECT_NE(texts[i], texts[j]) << i << " and " << j;
    }

    // A quit in the middle: the next start is the tutorial again.
    alice->CloseInput();
    EXPECT_EQ(alice->Wait(20s), 0);
    alice = Player("alice-tutorial-01");
    at = Ask<TutorialAnswer>(*alice, "tutorial await 1", 60s);
    EXPECT_EQ(at.step, "1");
    EXPECT_EQ(relay->requests(), 0) << "the backend heard of the tutorial";

    // Leaving through the menu ends it for good: the main menu, now and at the next start.
    EXPECT_EQ(Ask(*alice, "leave", 30s).event, "left");
    // A first-time player's main menu asks for a nickname first.
    Answer status = Ask(*alice, "status");
    EXPECT_EQ(status.stage, "menu");
    EXPECT_EQ(status.status, "Enter a nickname");
    alice->CloseInput();
    EXPECT_EQ(alice->Wait(20s), 0);
    alice = Player("alice-tutorial-01");
    status = Ask(*alice, "status", 30s);
    EXPECT_EQ(status.stage, "menu");
    EXPECT_EQ(status.status, "Enter a nickname");
    at = Ask<TutorialAnswer>(*alice, "tutorial");
    EXPECT_EQ(at.step, "start");

    // Bob heard nothing of alice all along.
    EXPECT_EQ(Ask(*bob, "status").event, "status");
    for (const std::string& notice : bob->notices()) {
        EXPECT_EQ(notice.find("player-joined"), std::string::npos) << notice;
        EXPECT_EQ(notice.find("brick-placed"), std::string::npos) << notice;
    }
    alice->CloseInput();
    bob->CloseInput();
    EXPECT_EQ(alice->Wait(20s), 0);
    EXPECT_EQ(bob->Wait(20s), 0);
}

}  // namespace
}  // namespace tessellon::testing
