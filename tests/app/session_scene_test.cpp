// The session over the whole game scene, stepped frame by frame, against a scripted backend
// and (where a room must be joined) a real room service in this process.
#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/console_command.h"
#include "app/game_scene.h"
#include "app/headless_console.h"
#include "backend/brick_server_interface.h"
#include "common/game_events.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/room/client/room_client.h"
#include "platform/room/room_connection.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_direct_interactor.h"
#include "services/rooms/room_server_thread.h"
#include "session/loading_error.h"
#include "session/loading_screen.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"
#include "snapping/brick_attach.h"
#include "tests/platform/http/scripted_http_server.h"
#include "world/brick_store.h"
#include "world/placed_brick_creator.h"

namespace tessellon::testing {
namespace {

// Runs the composed game scene in fixed frames of 1/72 s and checks what the session shows,
// stores, requests and prints. A test scripts the backend's answers and seeds the settings store
// first, then composes the scene, which steps until the main menu is ready, and then acts through
// the session, the input or the console. Steps are counted in frames, so a budget of 72 * 20 is 20
// s of game time. A second fixture adds a running room service for the tests that have to get into
// a room.
constexpr float FrameTime = 1.0f / 72.0f;

// The scene reads the settings store through a pointer in the context, and its composition refers
// to the context itself. Members are destroyed in reverse order of declaration, so the scene goes
// before the context, the store and the backend it uses; keep that order when adding members.
class SessionSceneTest : public ::testing::Test {
protected:
    SessionSceneTest() {
        Log::SetConsoleEnabled(getenv("TESSELLON_TEST_LOG") != nullptr);
        // The error is static and outlives a scene, since it is how a dropped connection reaches
        // the next start-up. Left over from an earlier test in the same process, it would open the
        // error page here instead of the main page.
        LoadingError::ClearError();
        LoadingError::IntentionalDisconnect = false;
        // Without this flag, start-up hands over to the tutorial and the menu does not become
        // ready, so Compose would step through its whole frame budget. An empty nickname would
        // likewise bring up the name page in place of the main page.
        store.SetInt("tutorial_played", 1);
        store.SetString("nickname", "Tester");
    }

    // A port of 0 stands for "no room service" and is replaced by the closed port. Whatever a test
    // wants start-up to see, such as stored settings or a community link, has to be in place
    // before this call.
    void Compose(int roomsPort = 0) {
        context.settingsStore = &store;
        // The three hosts share one scripted server, so a test tells requests apart by path alone.
        context.hosts.functionsHost = context.hosts.regionHost = context.hosts.websiteHost =
            backend.url();
        context.rooms = {"127.0.0.1", static_cast<std::uint16_t>(
                                          roomsPort ? roomsPort : closedRoomsPort.port())};
        // The resources are prepared once, while the composition is handed to the scene as a
        // function because each reload runs it again to build a fresh session.
        PrepareGameResources(scene, context);
        scene.SetComposition([this](Scene& s) { ComposeGameScene(s, context); });
        scene.Compose();
        StepUntil([this] { return Session() && Session()->menuReady(); });
    }

    // Looked up anew on each call, because a reload replaces the session. A pointer kept from
    // before a reload must not be used after it; tests that reload go through this method again.
    SessionManager* Session() const { return scene.FindObjectOfType<SessionManager>(true); }
    Input& input() { return *scene.GetSystem<Input>(); }
    std::string Status() const { return Session()->joiningStatusText->text(); }
    // The back button comes up when a join has ended in failure, so tests wait for it and then
    // read the status text.
    bool BackShown() const { return Session()->joiningBackButton->activeSelf(); }

    // Frames step game time by 1/72 s but real requests take real time: a millisecond a frame
    // keeps the scripted server well inside the stepped time-outs.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene.Frame(FrameTime);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The condition is tested before each step, so one that already holds costs no frame. The
    // default of 3000 frames is about 41.7 s of game time and at least 3 s of real time.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        // Tests once more, because the last step of the loop may be the one that fulfilled the
        // condition.
        return done();
    }

    // Runs the game's console over this scene: the lines in, then frames until it has answered
    // everything and quit (or maxFrames); every line it printed.
    std::vector<std::string> RunConsole(const std::vector<std::string>& lines,
                                        int maxFrames = 72 * 40) {
        std::ostringstream out;
        {
            // The registry is moved into the console, and the block ends the console's life before
            // its output is split into lines.
            ConsoleCommandRegistry commands;
            AddGameConsoleCommands(commands);
            HeadlessConsole console(scene, out, std::move(commands));
            for (const std::string& line : lines) console.Push(line);
            // The quit goes in behind the given lines, so the console works through those first;
            // AfterFrame then returns false and ends the loop. If the frames run out before that,
            // the lines printed so far are still returned, and a missing answer shows up in the
            // caller's count.
            console.Push("quit");
            for (int frame = 0; frame < maxFrames; ++frame) {
                if (!console.AfterFrame()) break;
                Step();
            }
        }
        std::vector<std::string> printed;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) printed.push_back(line);
        return printed;
    }
    // The lines that answer commands, and the notices, apart.
    static std::vector<std::string> Answers(const std::vector<std::string>& lines) {
        // A line is sorted by its first key: {"event":"joined",...} is an answer,
        // {"notice":"connected",...} is not. The prefix test therefore relies on the console
        // writing that key first.
        std::vector<std::string> answers;
        for (const auto& line : lines)
            if (line.starts_with(R"({"event")")) answers.push_back(line);
        return answers;
    }
    static std::vector<std::string> Notices(const std::vector<std::string>& lines) {
        std::vector<std::string> notices;
        for (const auto& line : lines)
            if (line.starts_with(R"({"notice")")) notices.push_back(line);
        return notices;
    }

    ScriptedHttpServer backend;
    // Where no room service answers, for the tests that join none.
    const ClosedPort closedRoomsPort;
    // Belongs to the fixture and not to the scene, so what is stored here survives a reload, as a
    // player's settings do.
    MemoryKeyValueStore store;
    GameContext context;
    Scene scene;
    LogCapture log;
};

TEST_F(SessionSceneTest, ACodeOfTheWrongLengthFailsAtOnceWithoutARequest) {
    Compose();
    // One digit too many and no digits at all. The checks follow the call without a step in
    // between, which shows that the failure is reported inside the call itself.
    for (const char* code : {"1234567", ""}) {
        Session()->JoinRoomWrapper(code);
        EXPECT_EQ(Status(), SessionManager::NotFoundText) << "code \"" << code << "\"";
        EXPECT_TRUE(BackShown());
        EXPECT_FALSE(Session()->Loading());
    }
    // Thirty frames leave time for a request to arrive, had one been started; checked straight
    // away, the empty list would prove little.
    Step(30);
    EXPECT_TRUE(backend.Received().empty()) << "no request was sent";
}

// A reload composes a fresh session whose start-up runs on the next frame and forgets any
// room code: a join asked for in between is refused, not begun with a code about to vanish.
TEST_F(SessionSceneTest, AJoinBeforeAFreshSessionHasStartedUpIsRefused) {
    Compose();
    scene.Reload();
    // One frame is enough to swap in the fresh session but not to run its start-up. More steps
    // would close the gap this test is about, which the next assertion guards.
    Step();
    ASSERT_FALSE(Session()->menuReady());
    EXPECT_EQ(Session()->JoinRefusal(), "the main menu is not up yet");
    EXPECT_FALSE(Session()->JoinRoomWrapper("123456"));
    ASSERT_TRUE(StepUntil([this] { return Session()->menuReady(); }));
    // An empty refusal means that a join may begin.
    EXPECT_EQ(Session()->JoinRefusal(), "");
    EXPECT_EQ(Session()->stage(), SessionManager::Stage::Menu);
    Step(30);
    EXPECT_TRUE(backend.Received().empty()) << "no request was sent";
}

TEST_F(SessionSceneTest, TheVersionIsCheckedBeforeEveryJoinAndCreation) {
    // The refusal is scripted once and answers both the join and the creation below.
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":false})"));
    Compose();
    Session()->JoinRoomWrapper("123456");
    EXPECT_TRUE(Session()->Loading()) << "loading from the start of a join with a good code";
    ASSERT_TRUE(StepUntil([this] { return BackShown(); }));
    EXPECT_EQ(Status(), SessionManager::OutOfDateText);

    auto* create = scene.FindObjectOfType<LoadingScreen>(true);
    create->gameObject().SetActive(true);
    create->CreateRoom("My World");
    ASSERT_TRUE(StepUntil([create] { return create->backButton->activeSelf(); }));
    EXPECT_EQ(create->loadingText->text(), SessionManager::OutOfDateText);
    // One check for the join and one for the creation: the first answer is not remembered for the
    // second. The two expectations after it show that both stopped there and asked the backend for
    // nothing more.
    EXPECT_EQ(backend.Received("/versionsupported").size(), 2u);
    EXPECT_TRUE(backend.Received("/room-info").empty());
    EXPECT_TRUE(backend.Received("/create-room").empty());
}

TEST_F(SessionSceneTest, AnUnknownRoomShowsTheNotFoundTextAndAnUnnamedRoom) {
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    // The answer is well formed but carries no name, and that is what marks the room as unknown.
    // The label then falls back to its text for an unnamed room, and the bricks are not asked for.
    backend.Answer("/room-info", ScriptedAnswer::Text("{}"));
    Compose();
    Session()->JoinRoomWrapper("654321");
    ASSERT_TRUE(StepUntil([this] { return BackShown(); }));
    EXPECT_EQ(Status(), SessionManager::NotFoundText);
    EXPECT_EQ(Session()->roomNameLabel->text(), "Unnamed Room");
    EXPECT_TRUE(log.Contains("Room doesn't exist!"));
    EXPECT_TRUE(backend.Received("/fetch-bricks").empty());
}

TEST_F(SessionSceneTest, TheMenuButtonAndMDoNothingWhileNotConnected) {
    Compose();
    input().SetKey(Key::M, true);
    input().SetControllerButton(Hand::Left, ControllerButton::Menu, true);
    Step();
    // The menu toggles when the key or button is released, so the release has to be stepped
    // through as well. With the keys still down, the expectation would hold even in a room.
    input().ReleaseAll();
    Step(2);
    EXPECT_FALSE(Session()->InGameMenuUp());
}

TEST_F(SessionSceneTest, AnEmptyNicknameShowsTheNamePage) {
    store.SetString("nickname", "");
    // Compose waits for the menu to be ready, so the name page counts as a ready menu too.
    Compose();
    EXPECT_FALSE(Session()->mainPage->activeSelf());
    EXPECT_TRUE(Session()->enterNamePage->activeSelf());
}

TEST_F(SessionSceneTest, LeavingShowsTheMainPageAndADroppedConnectionTheErrorPageOnce) {
    Compose();
    // The tests below compare with this count exactly, so a leave that reloaded the scene twice
    // would be caught, not just one that did not reload at all.
    const int reloads = scene.reloadCount();
    Session()->BackToMenuWrapper();
    ASSERT_TRUE(StepUntil([&] { return scene.reloadCount() == reloads + 1; }));
    // The reload count goes up before the fresh session has started up, and its pages are chosen
    // at start-up. Both waits are needed before looking at them.
    ASSERT_TRUE(StepUntil([this] { return Session() && Session()->menuReady(); }));
    EXPECT_TRUE(Session()->mainPage->activeSelf());
    EXPECT_FALSE(Session()->errorMenu->activeSelf());

    // A dropped connection: the disconnected event leaves the error behind for the next start.
    Session()->roomService->disconnectedFromRoom.Fire(*Session()->roomService);
    ASSERT_TRUE(StepUntil([&] { return scene.reloadCount() == reloads + 2; }));
    ASSERT_TRUE(StepUntil([this] { return Session() && Session()->menuReady(); }));
    EXPECT_TRUE(Session()->errorMenu->activeSelf());
    EXPECT_FALSE(LoadingError::GetError()) << "cleared at start-up";

    // Once: the next reload starts on the main page again.
    Session()->BackToMenuWrapper();
    ASSERT_TRUE(StepUntil([&] { return scene.reloadCount() == reloads + 3; }));
    ASSERT_TRUE(StepUntil([this] { return Session() && Session()->menuReady(); }));
    EXPECT_FALSE(Session()->errorMenu->activeSelf());
    EXPECT_TRUE(Session()->mainPage->activeSelf());
}

TEST_F(SessionSceneTest, ADisconnectDuringAGuardedJoinStartsNoLeave) {
    // The join waits at the version check while the connection drops.
    backend.Answer("/versionsupported", ScriptedAnswer::Hanging());
    Compose();
    // This path holds the join guard from the start, and the hanging version check keeps it held
    // for the rest of the test.
    Session()->CreateAndJoin();
    ASSERT_TRUE(Session()->joinGuardHeld());
    const int reloads = scene.reloadCount();
    Session()->roomService->disconnectedFromRoom.Fire(*Session()->roomService);
    // 200 frames are about 2.8 s of game time, in which a leave set off by the event would have
    // reloaded the scene. The error is still recorded, although no reload follows to show it.
    Step(200);
    EXPECT_EQ(scene.reloadCount(), reloads) << "no leave while the guarded join runs";
    ASSERT_TRUE(LoadingError::GetError());
    // It never connected, and the error says so.
    EXPECT_EQ(*LoadingError::GetError(), SessionManager::ConnectTimeoutText);
}

// The backend answers the version, the room and the bricks, so the join gets past all its requests
// and has nothing left to fail on but the connection to the room service.
TEST_F(SessionSceneTest, ARoomThatNeverConnectsReturnsToTheMenuWithAnError) {
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"quiet room"})"));
    backend.Answer("/fetch-bricks",
                   ScriptedAnswer::Text(R"({"bricks":[],"ownerShortIdPrefix":"abcdefgh"})"));
    Compose();  // the room service's port is closed: nothing ever answers
    const int reloads = scene.reloadCount();
    Session()->JoinRoomWrapper("123456");
    // Fades, then the 15 s wait for the connection, then back to the menu.
    ASSERT_TRUE(StepUntil([&] { return scene.reloadCount() > reloads; }, 72 * 30));
    ASSERT_TRUE(StepUntil([this] { return Session() && Session()->menuReady(); }));
    EXPECT_TRUE(Session()->errorMenu->activeSelf());
    // It never connected: the error page tells that, under its fixed sentence, whether the room
    // service gave up first or the join's own wait did.
    ASSERT_TRUE(Session()->errorReasonText);
    EXPECT_EQ(Session()->errorReasonText->text(), SessionManager::ConnectTimeoutText);
    EXPECT_TRUE(log.Contains("Connecting to the room failed") ||
                log.Contains("the room service did not answer"));
}

// Adds a room service on its own thread, so a join can go all the way into a room while the
// backend stays scripted. As a member of the derived fixture, the service is destroyed before the
// scene, which belongs to the base.
class ConnectedSessionTest : public SessionSceneTest {
protected:
    ConnectedSessionTest() : rooms(RoomsSettings()) {}
    static RoomServerSettings RoomsSettings() {
        RoomServerSettings s;
        // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
        // port in use is read back through rooms.Port().
        s.port = 0;
        return s;
    }
    // `composed` runs once the scene is there, before the join starts.
    void Join(const std::function<void()>& composed = {}) {
        backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
        backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"my COOL room"})"));
        backend.Answer("/fetch-bricks",
                       ScriptedAnswer::Text(R"({"bricks":[],"ownerShortIdPrefix":"abcdefgh"})"));
        Compose(rooms.Port());
        // The session exists only once the scene is composed, so this is the earliest point at
        // which a caller can attach something to it and still see the join from its first frame.
        if (composed) composed();
        Session()->JoinRoomWrapper("123456");
        // Allows 1440 frames, which is 20 s of game time, for the requests, the fades and the
        // connection. A failed assertion returns from this helper alone, and the calling test
        // carries on.
        ASSERT_TRUE(StepUntil(
            [this] { return Session()->stage() == SessionManager::Stage::InRoom; }, 72 * 20));
        EXPECT_TRUE(Session()->Connected());
        EXPECT_FALSE(Session()->Loading());
    }
    RoomServerThread rooms;
};

TEST_F(ConnectedSessionTest, TheInGameMenuOpensInFrontOfTheHeadAndCloses) {
    Join();
    // The backend's "my COOL room" is shown with each word capitalised and the rest in lower case,
    // and the code 123456 is shown in pairs.
    EXPECT_EQ(Session()->roomNameLabel->text(), "My Cool Room");
    EXPECT_EQ(Session()->menuRoomCodeDisplay->text(), "12 34 56");
    UserSettings* settings = Session()->userSettings.Get();
    // The room just joined stands first in the list of recent rooms.
    EXPECT_EQ(settings->RecentRooms().substr(0, 6), "123456");

    Transform& head = *Session()->head;
    // The pitch is applied first and the turn after it, so the head looks along (0.94, -0.34, 0).
    // Were the board placed along that line, it would stand at x = 1 + 2.8 * 0.94 = 3.63; the 3.8
    // expected below shows that the pitch is dropped and the full distance kept.
    head.SetPositionAndRotation({1, 1.5f, 2},
                                glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)) *
                                    glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0)));
    input().SetKey(Key::M, true);
    Step();
    EXPECT_FALSE(Session()->InGameMenuUp()) << "the menu toggles on release";
    input().SetKey(Key::M, false);
    Step();
    ASSERT_TRUE(Session()->InGameMenuUp());
    EXPECT_TRUE(Session()->inGameMain->activeSelf());
    // Facing +x (looking down a little): 2.8 m ahead on the level, 0.2 m above the head.
    const glm::vec3 board = Session()->menuBoard->transform().position();
    EXPECT_NEAR(board.x, 1 + 2.8f, 1e-4f);
    EXPECT_NEAR(board.y, 1.5f + 0.2f, 1e-4f);
    EXPECT_NEAR(board.z, 2.0f, 1e-4f);
    const glm::vec3 facing = Session()->menuBoard->transform().forward();
    EXPECT_NEAR(facing.x, 1.0f, 1e-4f) << "the board faces away from the player";

    // The controller's menu button toggles the same menu as the M key, and closes here what the
    // key opened.
    input().SetControllerButton(Hand::Right, ControllerButton::Menu, true);
    Step();
    input().SetControllerButton(Hand::Right, ControllerButton::Menu, false);
    Step();
    EXPECT_FALSE(Session()->InGameMenuUp());
    EXPECT_FALSE(Session()->menuBoard->activeSelf());
}

// What the console's rig command and the stick command answer.
struct RigAnswer {
    std::string event;
    std::vector<float> pos, rot, headPos, headRot;
    float scale = 0;
    // Starts at -1 so that an answer without this field fails both the check for 0 and the check
    // for more than 0.
    float vignette = -1;
    template <class V>
    void Fields(V& v) {
        // The names given here are the keys of the console's JSON answer and have to match them
        // exactly.
        v("event", event);
        v("pos", pos);
        v("rot", rot);
        v("scale", scale);
        v("headPos", headPos);
        v("headRot", headRot);
        v("vignette", vignette);
    }
};

TEST_F(ConnectedSessionTest, ThePlayerFliesOnlyOutsideTheMenusAndClosingTheMenuAppliesTheScale) {
    Join();
    // Sends one command through a console of its own and reads the single answer. Each call steps
    // the scene until the console has quit, so game time passes even for a plain "rig".
    const auto rig = [this](const std::string& line) {
        const auto answers = Answers(RunConsole({line}));
        EXPECT_EQ(answers.size(), 1u) << line;
        auto parsed = FromJson<RigAnswer>(answers.empty() ? "" : answers[0]);
        EXPECT_TRUE(parsed.Ok()) << (answers.empty() ? "" : answers[0]);
        return parsed.Ok() ? parsed.Value() : RigAnswer{};
    };
    // Measures how far the head moved, not the rig, because the head is what has to stay put when
    // the scale changes. Each answer must hold three numbers for the position.
    const auto distance = [](const RigAnswer& a, const RigAnswer& b) {
        return glm::distance(glm::vec3(a.headPos[0], a.headPos[1], a.headPos[2]),
                             glm::vec3(b.headPos[0], b.headPos[1], b.headPos[2]));
    };
    UserSettings& settings = *Session()->userSettings;
    settings.SetVignetteStrength(0.5f);
    const RigAnswer start = rig("rig");
    ASSERT_EQ(start.event, "rig");
    EXPECT_EQ(start.scale, 1.0f);
    // The stick is pushed fully forward for one second. At 1.5 m/s a frame covers about 0.021 m,
    // so the tolerance of 0.03 m allows for one frame more or less.
    const RigAnswer walked = rig("stick left 0 1 1");
    EXPECT_NEAR(distance(start, walked), 1.5f, 0.03f) << "the stored speed: 1.5 m/s";
    EXPECT_GT(walked.vignette, 0.0f) << "the vignette while walking";
    Step(2);
    EXPECT_EQ(rig("rig").vignette, 0.0f) << "and none standing";

    input().SetKey(Key::M, true);
    Step();
    input().SetKey(Key::M, false);
    Step();
    ASSERT_TRUE(Session()->InGameMenuUp());
    // Half a second of walking would have moved the head 0.75 m; with the menu up it must not move
    // at all, hence the comparison with exactly 0.
    const RigAnswer inMenu = rig("stick left 0 1 0.5");
    EXPECT_EQ(distance(walked, inMenu), 0.0f) << "no flying with the menu up";
    // The stored setting and the rig's scale are different numbers: a setting of 10 comes out as a
    // scale of 5 once the menu has closed.
    settings.SetPlayerScale(10);
    input().SetKey(Key::M, true);
    Step();
    input().SetKey(Key::M, false);
    Step();
    ASSERT_FALSE(Session()->InGameMenuUp());
    const RigAnswer giant = rig("rig");
    EXPECT_EQ(giant.scale, 5.0f);
    EXPECT_NEAR(distance(inMenu, giant), 0.0f, 1e-4f) << "the head stays where it was";
    // Five times 1.5 m/s is 7.5 m/s, which gives 1.5 m in 0.2 s: the same distance as the first
    // walk in a fifth of the time.
    EXPECT_NEAR(distance(giant, rig("stick left 0 1 0.2")), 1.5f, 0.1f) << "five times faster";
}

// The strongest vignette the head camera was drawn with, frame by frame.
class StrongestVignette final : public Component {
public:
    Handle<Camera> camera;
    // Keeps the highest value and not the latest, since the test looks only after the join, when a
    // vignette that flashed up for a frame would be gone again.
    float strongest = 0;
    void LateUpdate() override {
        // The component is added first and given its camera afterwards, so the handle may still be
        // empty here.
        if (camera) strongest = std::max(strongest, camera->vignetteStrength);
    }
};

TEST_F(ConnectedSessionTest, TheJoinsTeleportNeverShowsTheVignette) {
    // Set before the scene is composed, and at full strength, so that a vignette during the
    // teleport would show clearly.
    store.SetFloat("vignette_strength", 1.0f);
    StrongestVignette* watch = nullptr;
    Join([&] {
        watch = Session()->head->gameObject().AddComponent<StrongestVignette>();
        watch->camera = Session()->head->gameObject().GetComponent<Camera>();
    });
    ASSERT_TRUE(watch && watch->camera);
    EXPECT_EQ(watch->strongest, 0.0f) << "the jump from the menu into the room";
    // Walking has to show a vignette; otherwise the 0 above could come from a watcher that saw
    // nothing.
    RunConsole({"stick left 0 1 0.5"});
    EXPECT_GT(watch->strongest, 0.0f) << "while walking it shows";
}

TEST_F(SessionSceneTest, TheStickCommandRefusesWhatNoStickCanDo) {
    Compose();
    // In order: a hand that does not exist, a push beyond the stick's range, a time of zero, a
    // time that is too long, a value that is not a number, a missing argument, and an argument to
    // a command that takes none. NaN needs a case of its own because every ordering comparison
    // with it is false, so a plain range check can let it through.
    const auto answers = Answers(
        RunConsole({"stick up 0 1 1", "stick left 2 0 1", "stick left 0 1 0", "stick right 0 1 61",
                    "stick left nan 0 1", "stick left 0 1", "rig now"}));
    ASSERT_EQ(answers.size(), 7u);
    for (const std::string& answer : answers)
        EXPECT_NE(answer.find("\"error\""), std::string::npos) << answer;
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

TEST_F(SessionSceneTest, TheSettingsPageShowsTheStoredSettingsWithoutWritingThem) {
    store.SetFloat("music_volume", 0.07f);
    store.SetInt("brick_shininess", 4);
    Compose();
    int writes = 0;
    // Counts changes to the music volume. Filling the page moves the slider, and if that ran the
    // slider's own change handler, the stored value would be written back and this event would
    // fire.
    Session()->userSettings->MusicVolumeUpdated.Subscribe([&](float) { ++writes; });
    Transform* button = Session()->mainPage->transform().Find("SettingsButton");
    ASSERT_NE(button, nullptr);
    // Clicks the real button, so the page is opened and filled by its own handler and not by a
    // direct call.
    button->gameObject().GetComponent<Button>()->Click();
    EXPECT_TRUE(Session()->settingsPage->activeSelf());
    EXPECT_FLOAT_EQ(Session()->musicVolumeSlider->value(), 0.07f);
    EXPECT_FLOAT_EQ(Session()->brickShininessSlider->value(), 4.0f);
    EXPECT_EQ(writes, 0) << "setting the controls fires nothing";
}

// Every settings control writes its own setting when the player changes it, and only that one.
TEST_F(SessionSceneTest, EverySettingsControlWritesItsSettingBack) {
    Compose();
    SessionManager* s = Session();
    // The toggles are flipped below relative to what the store holds, so the controls have to show
    // the stored state before they are changed.
    s->UpdateSettingsUI();  // as opening the settings page does
    struct ToggleCase {
        Handle<Toggle> control;
        const char* key;
    };
    const ToggleCase toggles[] = {
        {s->teleportToggle, "teleport_triggers"},
        {s->micEnabledToggle, "microphone_enabled"},
        {s->otherMicsEnabledToogle, "other_player_mics_enabled"},
        {s->performanceMode, "super_ultra_performance_mode"},
        {s->musicPlayingToggle, "play_music"},
        {s->smoothTurnToggle, "smooth_rotation"},
        {s->brickClickSoundsToggle, "brick_click_sounds"},
        {s->pushToTalkEnabledToggle, "push_to_talk"},
    };
    for (const ToggleCase& c : toggles) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(c.control);
        const int before = store.GetInt(c.key);
        // A stored 1 is switched off and anything else is switched on, so each toggle is moved
        // away from its stored value whatever that was.
        c.control->SetIsOn(before != 1);
        EXPECT_EQ(store.GetInt(c.key), before == 1 ? 0 : 1);
    }
    struct SliderCase {
        Handle<Slider> control;
        const char* key;
        float value;   // what the player sets
        float stored;  // what the store then holds
        // Chooses the type the setting is read back with: whole-number settings are stored as
        // integers and have to be read with GetInt.
        bool integer;
    };
    const SliderCase sliders[] = {
        {s->musicVolumeSlider, "music_volume", 0.08f, 0.08f, false},
        {s->movementSpeedSlider, "movement_speed", 0.25f, 0.25f, false},
        {s->rotationSpeedSlider, "rotation_speed", 0.75f, 0.75f, false},
        {s->vignetteSlider, "vignette_strength", 0.4f, 0.4f, false},
        {s->renderDistanceSlider, "render_distance", 7, 7, true},
        {s->playerScaleSlider, "player_scale", 2, 2, true},
        {s->brickShininessSlider, "brick_shininess", 3, 3, true},
    };
    for (const SliderCase& c : sliders) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(c.control);
        // A value has to lie within its slider's range to arrive unchanged: 0.08 is close to the
        // top of the music slider, whose range ends at 0.1.
        c.control->SetValue(c.value);
        if (c.integer) {
            EXPECT_EQ(store.GetInt(c.key), static_cast<int>(c.stored));
        } else {
            EXPECT_FLOAT_EQ(store.GetFloat(c.key), c.stored);
        }
    }
    // The sliders run over their settings' own ranges.
    EXPECT_FLOAT_EQ(s->musicVolumeSlider->maxValue, 0.1f);
    EXPECT_FLOAT_EQ(s->movementSpeedSlider->maxValue, 1.0f);
    EXPECT_FLOAT_EQ(s->rotationSpeedSlider->maxValue, 1.0f);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

TEST_F(SessionSceneTest, AJoinStartsFromAnEmptyStore) {
    // The hanging answer holds the join at its first request, so nothing later in the join can be
    // what empties the store.
    backend.Answer("/versionsupported", ScriptedAnswer::Hang());
    Compose();
    Brick record;
    record.uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    record.type = "2x2";
    record.color = -1;
    record.usingNewColor = true;
    record.headClientId = -1;
    ASSERT_NE(PlacedBrickCreator::CreateFromBrickObject(record, true), nullptr);
    ASSERT_EQ(BrickStore::GetInstance()->Count(), 1u);
    Session()->JoinRoomWrapper("123456");
    // Checked without a single step, so the store is emptied inside the call and not in a later
    // frame. The count of 1 before it shows that there was something to remove.
    EXPECT_EQ(BrickStore::GetInstance()->Count(), 0u);
}

TEST_F(ConnectedSessionTest, TheThrowAwayBricksOfTheCacheWarmingAreGoneAfterTheJoin) {
    // Starts the log afresh, so the error count at the end covers the composition and the join.
    log.Clear();
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"my COOL room"})"));
    backend.Answer("/fetch-bricks",
                   ScriptedAnswer::Text(R"({"bricks":[],"ownerShortIdPrefix":"abcdefgh"})"));
    Compose(rooms.Port());
    // The warm-up's forced grab: the first hand takes the throw-away brick far below.
    int warmGrabs = 0;
    XRDirectInteractor* first = scene.FindObjectOfType<XRDirectInteractor>();
    ASSERT_TRUE(first);
    first->selectEntered.Subscribe([&](const InteractionEventArgs& args) {
        // Height tells the warm-up's grab from any other: the throw-away brick lies more than 5 m
        // below the origin, where no brick should remain after the join.
        if (args.interactableObject->transform().position().y < -5.0f) ++warmGrabs;
    });
    Session()->JoinRoomWrapper("123456");
    ASSERT_TRUE(
        StepUntil([this] { return Session()->stage() == SessionManager::Stage::InRoom; }, 72 * 20));
    // Exactly one: none would mean that the warm-up no longer grabs, and the clean-up checks below
    // would then pass without testing anything.
    EXPECT_EQ(warmGrabs, 1);
    Step(10);
    for (BrickAttach* brick : scene.FindObjectsOfType<BrickAttach>(true)) {
        EXPECT_GT(brick->transform().position().y, -5.0f)
            << brick->gameObject().name() << " left below the building";
    }
    // The warm-up's grab has let go: the hands hold nothing, their attach points are back in
    // the hands, and it all went without an error.
    for (XRDirectInteractor* hand : scene.FindObjectsOfType<XRDirectInteractor>()) {
        EXPECT_FALSE(hand->hasSelection());
        EXPECT_LT(
            glm::distance(hand->GetAttachTransform().position(), hand->transform().position()),
            0.01f);
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

// Every console command is answered, also for codes no room can have, and a code that is not
// one does not become the room.
TEST_F(SessionSceneTest, TheConsoleAnswersEveryJoinOnTheMenuAndKeepsTheRoomACode) {
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    backend.Answer("/room-info", ScriptedAnswer::Text("{}"));
    Compose();
    // A code of 100,000 digits checks that an oversized argument still gets one ordinary answer
    // and is not echoed into it.
    const std::string huge(100000, '4');
    const auto lines =
        RunConsole({"join 654321", "join 12345", "join " + huge, "join 12a456", "status"});
    const auto answers = Answers(lines);
    ASSERT_EQ(answers.size(), 5u) << ::testing::PrintToString(lines);
    const std::string notFound =
        R"({"event":"join-failed","status":")" + std::string(SessionManager::NotFoundText) + "\"}";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(answers[i], notFound) << i;
    // The last code of the right form stays the room, although three more joins failed after it.
    // The malformed ones are turned down before they can replace it.
    EXPECT_NE(answers[4].find(R"("room":"654321")"), std::string::npos) << answers[4];
    EXPECT_NE(answers[4].find(R"("stage":"join-failed")"), std::string::npos) << answers[4];
    EXPECT_EQ(Session()->GetRoomName(), "654321");
    EXPECT_EQ(backend.ReceivedCount("/room-info"), 1u) << "only the real code is looked up";
    // Each failure was shown to the player, and told.
    EXPECT_EQ(Notices(lines).size(), 4u);
    EXPECT_EQ(Notices(lines)[0], R"({"notice":"error","message":")" +
                                     std::string(SessionManager::NotFoundText) + "\"}");
}

// Dropped out of a room before it connected, the player is told that and not that a connection
// dropped; the error page shows why.
TEST_F(SessionSceneTest, ARoomServiceThatGivesUpBeforeConnectingSaysSo) {
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"quiet room"})"));
    backend.Answer("/fetch-bricks",
                   ScriptedAnswer::Text(R"({"bricks":[],"ownerShortIdPrefix":"abcdefgh"})"));
    Compose();
    const int reloads = scene.reloadCount();
    Session()->JoinRoomWrapper("123456");
    // Waits until the attempt is under way, so that the event below arrives after the requests but
    // before any connection.
    ASSERT_TRUE(StepUntil([&] { return Session()->roomService->connecting(); }, 72 * 5));
    // As the room service reports a connection it could not make.
    Session()->roomService->disconnectedFromRoom.Fire(*Session()->roomService);
    // Five seconds are well short of the join's own 15 s wait, so that time-out cannot be what
    // brings the menu back.
    ASSERT_TRUE(StepUntil([&] { return scene.reloadCount() > reloads; }, 72 * 5));
    ASSERT_TRUE(StepUntil([this] { return Session() && Session()->menuReady(); }));
    EXPECT_TRUE(Session()->errorMenu->activeSelf());
    // Compares with the words themselves and not with the constant, so a change to what the player
    // reads is noticed here.
    EXPECT_EQ(Session()->errorReasonText->text(), "Could not connect to the room");
}

TEST_F(SessionSceneTest, TheCreatePagesBackButtonLeadsBackToTheMainPage) {
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    // The error status is what counts as an upstream failure; the body is a web page and not JSON,
    // as a gateway in trouble may send.
    backend.Answer("/create-room", ScriptedAnswer::Html("<html>down</html>", 503));
    Compose();
    auto* create = scene.FindObjectOfType<LoadingScreen>(true);
    // Closes the main page first; otherwise it would still be open at the end, and the last
    // expectation would say nothing about the back button.
    Session()->DisableAllMenus();
    create->gameObject().SetActive(true);
    ASSERT_TRUE(create->CreateRoom("My World"));
    ASSERT_TRUE(StepUntil([create] { return create->backButton->activeSelf(); }));
    // Without a community link the upstream text leaves out where to go for help.
    EXPECT_EQ(create->loadingText->text(), SessionManager::UpstreamText(""));
    create->backButton->GetComponent<Button>()->Click();
    EXPECT_FALSE(create->gameObject().activeSelf());
    EXPECT_TRUE(Session()->mainPage->activeSelf());
}

TEST_F(SessionSceneTest, TheUpstreamTextSendsPlayersToTheCommunityLinkWhenThereIsOne) {
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"a room"})"));
    backend.Answer("/fetch-bricks", ScriptedAnswer::Html("<html>down</html>", 500));
    // Has to be set before the scene is composed, because the session is built from this context.
    context.communityLink = "https://community.example/tessellon";
    Compose();
    Session()->JoinRoomWrapper("123456");
    ASSERT_TRUE(StepUntil([this] { return BackShown(); }));
    EXPECT_EQ(Status(),
              "Error: Received an error status from the Tessellon datastore.\n\n"
              "Please join the Discord at https://community.example/tessellon or wait a few "
              "minutes.");
    EXPECT_EQ(SessionManager::UpstreamText(""),
              "Error: Received an error status from the Tessellon datastore.");
}

// The first start-up hands over to the tutorial instead of opening the main menu, and leaves
// the flag alone: only the tutorial's end (or leaving it) marks it played.
TEST_F(SessionSceneTest, TheFirstStartUpHandsOverToTheTutorialAndLeavesTheFlagAlone) {
    // Takes back the flag the fixture sets, so that this start-up counts as the first.
    store.DeleteKey("tutorial_played");
    context.settingsStore = &store;
    context.hosts.functionsHost = context.hosts.regionHost = context.hosts.websiteHost =
        backend.url();
    context.rooms = {"127.0.0.1", static_cast<std::uint16_t>(closedRoomsPort.port())};
    // Composes by hand, because Compose would wait for a menu that does not get ready on a first
    // start-up and would use up all its frames.
    PrepareGameResources(scene, context);
    scene.SetComposition([this](Scene& s) { ComposeGameScene(s, context); });
    scene.Compose();
    const int reloads = scene.reloadCount();
    Step(10);
    EXPECT_TRUE(Session()->tutorialStarted());
    EXPECT_FALSE(Session()->menuReady());
    EXPECT_FALSE(Session()->mainPage->activeSelf());
    EXPECT_EQ(scene.reloadCount(), reloads);
    // A key that is not in the store reads as 0, so this holds only while nothing has marked the
    // tutorial as played.
    EXPECT_EQ(store.GetInt("tutorial_played"), 0);
}

// The music settings reach the music player's source; the ambient music stays the session's
// to fade.
TEST_F(SessionSceneTest, TheMusicSettingsGoToTheMusicPlayer) {
    Compose();
    auto sourceNamed = [this](const char* name) {
        GameObject* object = scene.Find(name);
        return object ? object->GetComponent<AudioSource>() : nullptr;
    };
    AudioSource* music = sourceNamed("MusicPlayer");
    AudioSource* ambient = sourceNamed("AmbientMusic");
    ASSERT_NE(music, nullptr);
    ASSERT_NE(ambient, nullptr);
    // Remembers the ambient volume as it is after start-up, since the check is that the slider
    // leaves it alone and not that it has a certain value.
    const float ambientBefore = ambient->volume();
    Session()->musicVolumeSlider->SetValue(0.04f);
    // The slider's value is the source's volume without any scaling; the narrow range of 0 to 0.1
    // is what keeps the music quiet.
    EXPECT_FLOAT_EQ(music->volume(), 0.04f);
    EXPECT_FLOAT_EQ(ambient->volume(), ambientBefore);
    EXPECT_FLOAT_EQ(Session()->musicVolumeSlider->minValue, 0.0f);
    EXPECT_FLOAT_EQ(Session()->musicVolumeSlider->maxValue, 0.1f);
}

// In a room, a join or a creation is refused with the reason, at once, and the room stays as
// it was: its bricks, its code, the loading flag off; the console answers every command.
TEST_F(ConnectedSessionTest, AJoinOrCreationInARoomIsRefusedAndTheConsoleAnswersOn) {
    Join();
    Brick record;
    record.uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    record.type = "2x2";
    record.color = -1;
    record.usingNewColor = true;
    record.headClientId = -1;
    // Placed after the join, because a join starts by emptying the store. A refused join that got
    // as far as that step would lose this brick.
    ASSERT_NE(PlacedBrickCreator::CreateFromBrickObject(record, true), nullptr);
    const int clientId = Session()->roomService->clientID();

    // The second command also shows that command names ignore case, and that the room is checked
    // before the code: 12345 has the wrong length, yet it gets the same refusal as a good code.
    const auto lines = RunConsole({"join 654321", "JOIN 12345", "create Other Room", "status"});
    const auto answers = Answers(lines);
    ASSERT_EQ(answers.size(), 4u) << ::testing::PrintToString(lines);
    const std::string refusal = "already in room 12 34 56: leave it first";
    EXPECT_EQ(answers[0], R"({"event":"join-failed","status":"Not joining: )" + refusal + "\"}");
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_EQ(answers[2],
              R"({"event":"create-failed","status":"Not creating a room: )" + refusal + "\"}");
    EXPECT_NE(answers[3].find(R"("stage":"in-room","status":"In room 12 34 56: My Cool Room")"),
              std::string::npos)
        << answers[3];
    EXPECT_NE(answers[3].find(R"("clientId":)" + std::to_string(clientId)), std::string::npos);

    EXPECT_FALSE(Session()->Loading());
    EXPECT_EQ(Session()->GetRoomName(), "123456");
    EXPECT_EQ(BrickStore::GetInstance()->Count(), 1u) << "the room's bricks stay";
    EXPECT_FALSE(Session()->JoinRoomWrapper("654321"));
    // The one lookup is from the join that led into this room; the refused ones added none.
    EXPECT_EQ(backend.ReceivedCount("/room-info"), 1u);
    EXPECT_EQ(backend.ReceivedCount("/create-room"), 0u);
}

// What happens is told as it happens: the connection, another player coming and going, and the
// player leaving.
TEST_F(ConnectedSessionTest, TheConsoleTellsWhatHappensInTheRoom) {
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"my COOL room"})"));
    backend.Answer("/fetch-bricks",
                   ScriptedAnswer::Text(R"({"bricks":[],"ownerShortIdPrefix":"abcdefgh"})"));
    Compose(rooms.Port());
    std::ostringstream out;
    ConsoleCommandRegistry commands;
    AddGameConsoleCommands(commands);
    // Runs the console by hand and not through RunConsole, because a second client has to be
    // updated between frames and the output is read while it grows.
    HeadlessConsole console(scene, out, std::move(commands));
    // Each round lets the console work, then the other client if there is one, then the scene.
    // Without its update the other client would make no progress, since no scene steps it.
    auto frames = [&](const std::function<bool()>& done, RoomClient* other = nullptr) {
        for (int i = 0; i < 72 * 20 && !done(); ++i) {
            console.AfterFrame();
            if (other) other->Update(0);
            Step();
        }
        return done();
    };
    auto printed = [&] { return out.str(); };
    console.Push("join 123456");
    ASSERT_TRUE(frames([&] { return printed().find(R"("event":"joined")") != std::string::npos; }));
    const int self = Session()->roomService->clientID();
    // The notice has to come before the answer. If it were missing, find would return npos, the
    // largest possible value, and the comparison would fail as well.
    EXPECT_LT(printed().find(R"({"notice":"connected","room":"123456","clientId":)" +
                             std::to_string(self) + "}"),
              printed().find(R"("event":"joined")"))
        << printed();

    // Another player, with an avatar as every player has.
    RoomClientSettings otherSettings;
    otherSettings.address = {"127.0.0.1", static_cast<std::uint16_t>(rooms.Port())};
    RoomClient other(otherSettings);
    // The room service knows the room by the code with this prefix. Both clients have to name the
    // same room, or neither would hear of the other.
    ASSERT_TRUE(other.Connect("v0.2-123456"));
    ASSERT_TRUE(frames([&] { return other.Connected(); }, &other));
    other.CreateAvatar("Avatar", {Pose{}, Pose{}, Pose{}}, {});
    const std::string joined = R"({"notice":"player-joined","room":"123456","clientId":)" +
                               std::to_string(other.ClientId()) + "}";
    ASSERT_TRUE(frames([&] { return printed().find(joined) != std::string::npos; }, &other))
        << printed();
    // Built before the disconnect, while the client still has the id that the notice will name.
    const std::string left = R"({"notice":"player-left","room":"123456","clientId":)" +
                             std::to_string(other.ClientId()) + "}";
    other.Disconnect();
    ASSERT_TRUE(frames([&] { return printed().find(left) != std::string::npos; })) << printed();

    console.Push("leave");
    ASSERT_TRUE(frames([&] { return printed().find(R"({"event":"left"})") != std::string::npos; }));
    EXPECT_NE(printed().find(R"({"notice":"disconnected","reason":"left the room"})"),
              std::string::npos)
        << printed();
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

// Leaving reloads the scene; a brick held in the next room must still show its ghost on the
// floor and snap there, as it does in the first room.
TEST_F(ConnectedSessionTest, AfterALeaveAndAJoinAHeldBrickStillSnapsOntoTheFloor) {
    backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
    backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"my COOL room"})"));
    backend.Answer("/fetch-bricks",
                   ScriptedAnswer::Text(R"({"bricks":[],"ownerShortIdPrefix":"abcdefgh"})"));
    Compose(rooms.Port());
    // Sixty seconds in place of the usual forty, since two joins and a reload have to fit in. The
    // commands are sent in one go, and each answer stands at its command's index: 2 is the second
    // join, 5 the ghost and 6 the release.
    const std::vector<std::string> answers =
        Answers(RunConsole({"join 123456", "leave", "join 123456", "hold 4x2",
                            "hand -0.04 0.01 0.4", "ghost", "release"},
                           72 * 60));
    ASSERT_EQ(answers.size(), 7u) << ::testing::PrintToString(answers);
    // The second join comes before the fresh session has started up; it waits for it, and its
    // answer names the room.
    EXPECT_NE(answers[2].find(R"("event":"joined","code":"123456")"), std::string::npos)
        << answers[2];
    EXPECT_NE(answers[5].find(R"("visible":true)"), std::string::npos) << answers[5];
    EXPECT_NE(answers[6].find(R"("snapped":true)"), std::string::npos) << answers[6];
}

}  // namespace
}  // namespace tessellon::testing
