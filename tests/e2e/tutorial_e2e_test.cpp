// The tutorial over real processes: the backend service, the room service and headless console
// clients on loopback. A first-time player is taken to the tutorial and plays it by the console's
// device inputs alone, from the first brick to the main menu; the backend, which the player
// reaches through a counting relay, hears nothing, and neither does another player in a room of
// his own. A quit in the middle starts the tutorial again; its end and the leave button do not.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/engine/json.h"
#include "tests/e2e/end_to_end_test.h"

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
    std::vector<float> palette;
    template <class V>
    void Fields(V& v) {
        Answer::Fields(v);
        v("bricks", bricks);
        v("palette", palette);
    }
};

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

class TutorialEndToEnd : public EndToEndTest {
protected:
    TutorialEndToEnd() : EndToEndTest("tutorial") {}
    void SetUp() override {
        EndToEndTest::SetUp();
        if (HasFatalFailure()) return;
        relay.emplace(backendUrl);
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
    static std::string AskLine(ChildProcess& player, const std::string& line) {
        player.WriteLine(line);
        return player.ReadAnswer(30s).value_or("no answer");
    }
    static std::string At(const std::vector<float>& p, float up = 0) {
        return std::to_string(p[0]) + " " + std::to_string(p[1] + up) + " " + std::to_string(p[2]);
    }
    // The tutorial's brick, once it lies still where it fell (it is made in the air).
    static TutorialBrick Resting(ChildProcess& player) {
        std::vector<float> last;
        for (int i = 0; i < 100; ++i) {
            const TutorialAnswer now = Ask<TutorialAnswer>(player, "tutorial");
            if (now.bricks.size() != 1 || now.bricks[0].pos.size() != 3) break;
            if (now.bricks[0].pos == last) return now.bricks[0];
            last = now.bricks[0].pos;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "the tutorial's brick never came to rest";
        return {};
    }
    // Takes the tutorial's brick with the grip where it lies (the hand holds it there, 2 cm under
    // the hand) and lets go of it over the middle of the table, its origin `up` above the
    // table's base. The ghost shows the snap before the grip lets go.
    static void PlaceTutorialBrick(ChildProcess& player, float up) {
        const TutorialBrick brick = Resting(player);
        ASSERT_EQ(brick.pos.size(), 3u);
        EXPECT_EQ(Ask(player, "hand " + At(brick.pos, 0.02f)).event, "hand");
        EXPECT_EQ(Ask(player, "button grip down right").event, "button");
        EXPECT_EQ(Ask(player, "hand " + At(brick.pos, 0.02f)).event, "hand");
        EXPECT_EQ(Ask(player, "hand 60.01 " + std::to_string(up + 0.02f) + " 0.21 0 3 0").event,
                  "hand");
        const std::string ghost = AskLine(player, "ghost right");
        EXPECT_NE(ghost.find(R"("visible":true)"), std::string::npos) << ghost;
        EXPECT_EQ(Ask(player, "button grip up right").event, "button");
    }

    std::optional<CountingRelay> relay;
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

    // A quit in the middle: the next start is the tutorial again, from its first step.
    EXPECT_EQ(Ask(*alice, "head 60 1.6 -0.8").event, "head");
    PlaceTutorialBrick(*alice, 0.05f);
    EXPECT_EQ(Ask<TutorialAnswer>(*alice, "tutorial await 2", 60s).step, "2");
    alice->CloseInput();
    EXPECT_EQ(alice->Wait(20s), 0);
    alice = Player("alice-tutorial-01");
    at = Ask<TutorialAnswer>(*alice, "tutorial await 1", 60s);
    ASSERT_EQ(at.step, "1");
    EXPECT_EQ(at.text, texts[0]);

    // The whole of it by the player's inputs: the grip places both bricks, the sticks walk
    // (half to the side: the walking step counts sideways deflection), fly and turn, the left
    // trigger opens the picker, three bricks are taken from its tiles and dropped, a held brick
    // touches the palette, a long press of the lower face button stores the orange brick the
    // hand points at, and three short presses spawn it.
    auto next = [&](const std::string& step) {
        at = Ask<TutorialAnswer>(*alice, "tutorial await " + step, 60s);
        ASSERT_EQ(at.step, step);
        texts.push_back(at.text);
    };
    EXPECT_EQ(Ask(*alice, "head 60 1.6 -0.8").event, "head");
    PlaceTutorialBrick(*alice, 0.05f);
    next("2");
    PlaceTutorialBrick(*alice, 0.05f + 0.067136f);
    next("3");
    EXPECT_EQ(Ask(*alice, "stick left 0.7 0.7 0.3").event, "rig");
    next("4");
    EXPECT_EQ(Ask(*alice, "stick right 0 1 0.3").event, "rig");
    next("5");
    EXPECT_EQ(Ask(*alice, "stick right 1 0 0.3").event, "rig");
    next("6");
    EXPECT_EQ(Ask(*alice, "picker open").event, "picker");
    next("7");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Ask(*alice, "picker take 1x2 right").event, "picker");
        EXPECT_EQ(Ask(*alice, "release right").event, "released");
    }
    next("7.5");
    ASSERT_EQ(at.palette.size(), 3u) << "the open picker's palette";
    EXPECT_EQ(Ask(*alice, "picker take 1x2 right").event, "picker");
    EXPECT_EQ(Ask(*alice, "hand " + At(at.palette)).event, "hand");
    next("8");
    EXPECT_EQ(Ask(*alice, "release right").event, "released");
    EXPECT_EQ(Ask(*alice, "hand 60 0.15 0.2").event, "hand");
    const std::string hover = AskLine(*alice, "hover right");
    EXPECT_NE(hover.find(R"("type":"2x2")"), std::string::npos) << hover;
    EXPECT_EQ(Ask(*alice, "button lower 40 right").event, "button");
    next("9");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(*alice, "button lower 5 right").event, "button");
    next("end");
    EXPECT_EQ(texts.size(), 11u);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_FALSE(texts[i].empty());
        for (size_t j = 0; j < i; ++j) EXPECT_NE(texts[i], texts[j]) << i << " and " << j;
    }
    EXPECT_EQ(relay->requests(), 0) << "the backend heard of the tutorial";

    // On to the main menu as a player goes: the menu button, the room menu, its leave button.
    EXPECT_EQ(Ask(*alice, "menu").event, "menu");
    const std::string pressed = AskLine(*alice, "press InGameMain/RoomMenuButton");
    EXPECT_NE(pressed.find(R"("event":"pressed")"), std::string::npos) << pressed;
    EXPECT_EQ(Ask(*alice, "press RoomMenuPage/LeaveButton").event, "pressed");
    // A first-time player's main menu asks for a nickname first.
    Answer status;
    for (int i = 0; i < 100 && status.stage != "menu"; ++i) {
        std::this_thread::sleep_for(100ms);
        status = Ask(*alice, "status");
    }
    EXPECT_EQ(status.stage, "menu");
    EXPECT_EQ(status.status, "Enter a nickname");
    // And so it stays at the next start.
    alice->CloseInput();
    EXPECT_EQ(alice->Wait(20s), 0);
    alice = Player("alice-tutorial-01");
    status = Ask(*alice, "status", 30s);
    EXPECT_EQ(status.stage, "menu");
    EXPECT_EQ(status.status, "Enter a nickname");
    at = Ask<TutorialAnswer>(*alice, "tutorial");
    EXPECT_EQ(at.step, "start");
    EXPECT_EQ(relay->requests(), 0) << "the backend heard of the tutorial";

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
