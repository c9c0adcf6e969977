// The tutorial over the whole game scene, stepped frame by frame, on a real room service in this
// process and a scripted backend that should hear nothing: the start, the whole tutorial played
// by the player's inputs with the parts it teaches counting, each step's own rules (test
// counters standing in for the parts there), the text transitions, the end, and the ways out in
// the middle.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/console_command.h"
#include "app/game_scene.h"
#include "assets/brick_dimensions.h"
#include "backend/user_id.h"
#include "catalogue/color_int.h"
#include "common/game_events.h"
#include "picker/pallette_brick_collider.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/render/light.h"
#include "platform/room/client/room_client.h"
#include "platform/room/room_connection.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "services/rooms/room_server_thread.h"
#include "session/loading_error.h"
#include "session/session_manager.h"
#include "settings/user_settings.h"
#include "snapping/brick_attach.h"
#include "tests/platform/http/scripted_http_server.h"
#include "tutorial/light_manager.h"
#include "tutorial/tutorial_manager.h"

namespace tessellon::testing {
namespace {

constexpr float FrameTime = 1.0f / 72.0f;

// The counters of the parts the tutorial teaches, as those parts keep them.
struct StatusAnswer {
    bool connected = false;
    std::string room;
    std::string stage;
    std::string status;
    template <class V>
    void Fields(V& v) {
        v("connected", connected);
        v("room", room);
        v("stage", stage);
        v("status", status);
    }
};

struct Counters {
    int lateral = 0, vertical = 0, menu = 0, palette = 0, leftSpawner = 0, rightSpawner = 0;
};

class TutorialSceneTest : public ::testing::Test {
protected:
    TutorialSceneTest() {
        Log::SetConsoleEnabled(getenv("TESSELLON_TEST_LOG") != nullptr);
        LoadingError::ClearError();
        LoadingError::IntentionalDisconnect = false;
        store.SetString("nickname", "Tester");
        RoomServerSettings settings;
        settings.port = 0;
        rooms = std::make_unique<RoomServerThread>(settings);
        AddGameConsoleCommands(commands);
    }
    ~TutorialSceneTest() override { peer.reset(); }

    // Composes the scene on the room service (or on a port where none answers) and steps
    // until the start-up has handed over to the tutorial.
    void Compose(bool roomServiceUp = true) {
        context.settingsStore = &store;
        context.hosts.functionsHost = context.hosts.regionHost = context.hosts.websiteHost =
            backend.url();
        context.rooms = {"127.0.0.1", static_cast<std::uint16_t>(
                                          roomServiceUp ? rooms->Port() : closedRoomsPort.port())};
        PrepareGameResources(scene, context);
        scene.SetComposition([this](Scene& s) {
            ComposeGameScene(s, context);
            WireCounters();
        });
        scene.Compose();
        Step();
    }
    // The test's counters stand in for the parts' own wherever the tests drive them.
    void WireCounters() {
        TutorialManager* t = Tutorial();
        if (!t || !testCounters) return;
        t->controls.lateralMovementIndex = [this] { return counters.lateral; };
        t->controls.verticalMovementIndex = [this] { return counters.vertical; };
        t->controls.openMenuIndex = [this] { return counters.menu; };
        t->controls.collisionIndex = [this] { return counters.palette; };
        t->controls.leftSpawnerSetIndex = [this] { return counters.leftSpawner; };
        t->controls.rightSpawnerSetIndex = [this] { return counters.rightSpawner; };
    }
    // Composes and waits for the first step.
    void Start() {
        Compose();
        ASSERT_TRUE(StepUntil([this] { return Tutorial()->step() == 0; }, 72 * 20));
    }

    TutorialManager* Tutorial() const { return scene.FindObjectOfType<TutorialManager>(true); }
    SessionManager* Session() const { return scene.FindObjectOfType<SessionManager>(true); }
    Input& input() { return *scene.GetSystem<Input>(); }
    bool Played() const { return store.GetInt("tutorial_played") != 0; }
    bool LightOn(const char* name) const {
        GameObject* light = scene.Find(name);
        return light && light->GetComponent<Light>()->enabled();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene.Frame(FrameTime);
            if (peer) peer->Update(0);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 72 * 10) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // Waits until the step's text is up and its check runs.
    bool AwaitStep(int step) {
        return StepUntil([&] { return Tutorial()->step() == step && !Tutorial()->advancing(); });
    }

    // Runs a console command and steps frames until it has answered.
    std::string Run(const std::string& line) {
        const auto command = ParseConsoleLine(line);
        const ConsoleCommandSpec* spec = command ? commands.Find(command->verb) : nullptr;
        if (!spec) return "no such command";
        ConsoleCommandContext c{scene, command->rest};
        ConsoleReply reply = spec->run(c);
        if (!reply.pending()) return *reply.answer();
        // As the console does: the check runs after each frame.
        std::optional<std::string> answer;
        for (int frame = 0; frame < 72 * 60 && !answer; ++frame) {
            Step();
            answer = reply.check()();
        }
        return answer.value_or("no answer");
    }

    // Takes the brick into the right hand as the grip does and sets it down on the table's
    // middle plate, where it snaps.
    void PlaceOnTable(GameObject& brick, float up) {
        XRInteractionManager* manager = XRInteractionManager::Find(scene);
        XRDirectInteractor* hand = nullptr;
        for (auto* interactor : scene.FindObjectsOfType<XRDirectInteractor>()) {
            if (interactor->hand == Hand::Right) hand = interactor;
        }
        ASSERT_TRUE(manager && hand);
        // The hand takes a brick where it is: bring it to the hand's attach point first, so that
        // it then sits where the hand goes.
        const Transform& attach = hand->GetAttachTransform();
        brick.transform().SetPositionAndRotation(attach.position(), attach.rotation());
        ASSERT_TRUE(manager->SelectEnter(*hand, *brick.GetComponent<XRGrabInteractable>()));
        Run("head 60 1.6 -0.8");
        Run("hand 60.01 " + std::to_string(up) + " 0.21 0 3 0");
        const std::string released = Run("release");
        ASSERT_NE(released.find("\"snapped\":true"), std::string::npos) << released;
    }
    // As a player's hand does it: to the brick where it lies, the grip down (the hand takes it
    // where it is, 2 cm under the hand), over the table's middle, `up` being where the brick's
    // origin goes, and the grip up. Answers what the ghost showed before letting go.
    std::string GripOntoTable(GameObject& brick, float up) {
        const glm::vec3 p = brick.transform().position();
        const std::string at =
            std::to_string(p.x) + " " + std::to_string(p.y + 0.02f) + " " + std::to_string(p.z);
        Run("head 60 1.6 -0.8");
        Run("hand " + at);
        Run("button grip down right");
        Run("hand " + at);
        Run("hand 60.01 " + std::to_string(up + 0.02f) + " 0.21 0 3 0");
        const std::string ghost = Run("ghost right");
        Run("button grip up right");
        return ghost;
    }
    // Waits until the brick lies still where it fell.
    bool AwaitRest(GameObject& brick) {
        glm::vec3 last = brick.transform().position();
        int still = 0;
        return StepUntil([&] {
            const glm::vec3 now = brick.transform().position();
            still = glm::distance(now, last) < 1e-5f ? still + 1 : 0;
            last = now;
            return still >= 10;
        });
    }
    // The peer: another client in the tutorial's room, which hears every room message sent.
    void JoinPeer() {
        RoomClientSettings settings;
        settings.address.port = rooms->Port();
        peer = std::make_unique<RoomClient>(settings);
        peer->messageReceived.Add(
            [this](std::int32_t, std::span<const std::uint8_t>, bool) { ++peerMessages; });
        peer->Connect(Tutorial()->roomService->roomName());
        ASSERT_TRUE(StepUntil([&] { return peer->Connected(); }));
    }

    ScriptedHttpServer backend;
    const ClosedPort closedRoomsPort;
    std::unique_ptr<RoomServerThread> rooms;
    std::unique_ptr<RoomClient> peer;
    int peerMessages = 0;
    Counters counters;
    // Off: the tutorial reads the counters of the scene's own parts.
    bool testCounters = true;
    MemoryKeyValueStore store;
    GameContext context;
    Scene scene;
    ConsoleCommandRegistry commands;
    LogCapture log;
};

TEST_F(TutorialSceneTest, TheFirstStartTakesThePlayerToThePrivateRoomWithTheFirstBrick) {
    Start();
    TutorialManager& t = *Tutorial();
    EXPECT_TRUE(t.IsTutorialRunning());
    EXPECT_FALSE(Session()->menuReady());
    EXPECT_FALSE(Played()) << "nothing is marked before the end";

    // "tutorial-" + the user id + a number from 0 to 99999, nothing between.
    const std::string name = t.roomService->roomName();
    const std::string prefix = "tutorial-" + UserId::Get();
    ASSERT_EQ(name.substr(0, prefix.size()), prefix);
    const std::string number = name.substr(prefix.size());
    ASSERT_FALSE(number.empty());
    ASSERT_LE(number.size(), 5u);
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_TRUE(t.roomService->connected());

    // The player stands at the tutorial's spawn point, in the tutorial's light.
    EXPECT_TRUE(t.tutorialEnvironment->activeSelf());
    EXPECT_LT(
        glm::distance(scene.Find("Head")->transform().position(), t.tutorialSpawnPoint->position()),
        1e-3f);
    EXPECT_TRUE(LightOn("TutorialLight"));
    EXPECT_FALSE(LightOn("MainLight"));
    EXPECT_FALSE(t.loadingObjectRenderer->enabled());
    EXPECT_FALSE(t.roomMenuButton->interactable) << "no leaving through the room menu meanwhile";
    EXPECT_NE(Run("menu").find("\"open\":true"), std::string::npos);
    EXPECT_NE(Run("press InGameMain/RoomMenuButton").find("not interactable"), std::string::npos);
    EXPECT_NE(Run("menu").find("\"open\":false"), std::string::npos);
    EXPECT_FALSE(t.menuRightHand->activeSelf());
    EXPECT_FALSE(t.teleporterRightHand->activeSelf());

    // The first brick: a held 2x4 in the tutorial's purple, with a uuid, kept however long it
    // lies still.
    ASSERT_TRUE(t.firstBrick);
    auto* attach = t.firstBrick->GetComponent<BrickAttach>();
    EXPECT_EQ(attach->normalPrefabName, "4x2");
    EXPECT_EQ(ColorInt::Color32ToInt(attach->Color()),
              ColorInt::Color32ToInt(Color32(118, 85, 227, 255)));
    EXPECT_EQ(attach->GetUuid().size(), 36u);
    Step(72 * 9);
    EXPECT_TRUE(t.firstBrick) << "not despawned while it lies still";
}

// The session stays on its menu stage while the tutorial runs; what it tells says where the
// player really is: in the tutorial, in its private room.
TEST_F(TutorialSceneTest, StatusNoticesAndJoinsNameTheTutorialAndItsRoom) {
    std::vector<std::string> notices;
    GameEvents::SetListener([&](const std::string& line) { notices.push_back(line); });
    struct Unlisten {
        ~Unlisten() { GameEvents::SetListener({}); }
    } unlisten;
    Start();
    const std::string room = Tutorial()->roomService->roomName();
    ASSERT_EQ(room.rfind("tutorial-", 0), 0u) << room;

    const std::string connected = R"({"notice":"connected","room":")" + room + "\"";
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                            [&](const std::string& n) { return n.rfind(connected, 0) == 0; }),
              1)
        << ::testing::PrintToString(notices);

    const auto status = FromJson<StatusAnswer>(Run("status"));
    ASSERT_TRUE(status.Ok());
    EXPECT_EQ(status.Value().stage, "tutorial");
    EXPECT_EQ(status.Value().room, room);
    EXPECT_TRUE(status.Value().connected);
    EXPECT_EQ(status.Value().status, "In the tutorial, room " + room);

    const std::string join = Run("join 123456");
    EXPECT_NE(join.find("join-failed"), std::string::npos) << join;
    EXPECT_NE(join.find("in the tutorial: leave it first"), std::string::npos) << join;
    EXPECT_TRUE(Tutorial()->IsTutorialRunning()) << "the refusal changes nothing";
}

struct TutorialAnswer {
    std::string event;
    bool running = false;
    std::string step;
    std::string text;
    bool finished = false;
    std::string room;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("running", running);
        v("step", step);
        v("text", text);
        v("finished", finished);
        v("room", room);
    }
};

TutorialAnswer Read(const std::string& line) {
    auto parsed = FromJson<TutorialAnswer>(line);
    EXPECT_TRUE(parsed.Ok()) << line;
    return parsed.Ok() ? parsed.Value() : TutorialAnswer{};
}

// Every step by the player's own inputs, in order, to the end, with the scene's own parts
// counting: the grip placing both bricks, the sticks walking, flying and turning, the index
// trigger opening the picker, three bricks gripped from its tiles, a held brick touching its
// palette, a favourite stored by a long face-button press and spawned by three short ones.
// Nothing reaches the backend or a client in the same room; the flag is stored once, at the end.
TEST_F(TutorialSceneTest, PlayedThroughEveryTextInOrderItEndsMarkedPlayedHavingToldNoOne) {
    testCounters = false;
    Start();
    JoinPeer();
    TutorialManager& t = *Tutorial();
    std::vector<std::string> seen;
    auto see = [&](int step) {
        ASSERT_TRUE(AwaitStep(step)) << "step " << step;
        const TutorialAnswer answer = Read(Run("tutorial"));
        EXPECT_EQ(answer.step, TutorialManager::StepName(step));
        seen.push_back(answer.text);
        EXPECT_EQ(Played(), step == TutorialManager::TextCount - 1) << "at step " << step;
    };
    auto visible = [](const std::string& ghost) {
        return ghost.find(R"("visible":true)") != std::string::npos;
    };

    see(0);
    ASSERT_TRUE(AwaitRest(*t.firstBrick));
    EXPECT_TRUE(visible(GripOntoTable(*t.firstBrick, 0.05f)));
    see(1);
    ASSERT_TRUE(t.secondBrick);
    auto* second = t.secondBrick->GetComponent<BrickAttach>();
    EXPECT_EQ(second->normalPrefabName, "2x2");
    EXPECT_EQ(ColorInt::Color32ToInt(second->Color()),
              ColorInt::Color32ToInt(Color32(227, 118, 85, 255)));
    // Made as the text comes up, it falls onto the floor first.
    ASSERT_TRUE(AwaitRest(*t.secondBrick));
    EXPECT_TRUE(visible(GripOntoTable(*t.secondBrick, 0.05f + brick::BrickLayer)));
    see(2);
    // The walking counter counts sideways deflection: a walk half to the side.
    Run("stick left 0.7 0.7 0.3");
    see(3);
    Run("stick right 0 1 0.3");
    see(4);
    Run("stick right 1 0 0.3");
    see(5);
    EXPECT_NE(Run("picker open").find(R"("fullyOpen":true)"), std::string::npos);
    see(6);
    // Three bricks taken, none placed: each dropped before the next.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(Run("picker take 1x2 right").find(R"("type":"1x2")"), std::string::npos);
        Run("release right");
    }
    see(7);
    Run("picker take 1x2 right");
    const glm::vec3 palette =
        scene.FindObjectOfType<PalletteBrickCollider>()->transform().position();
    Run("hand " + std::to_string(palette.x) + " " + std::to_string(palette.y) + " " +
        std::to_string(palette.z));
    see(8);
    Run("release right");
    // Pointing at the orange brick on the table: a long press stores it on the lower button.
    Run("hand 60 0.15 0.2");
    ASSERT_NE(Run("hover right").find(R"("type":"2x2")"), std::string::npos);
    Run("button lower 40 right");
    EXPECT_NE(Run("favourites right").find(R"("stored":1)"), std::string::npos);
    see(9);
    for (int i = 0; i < 3; ++i) Run("button lower 5 right");
    see(10);
    EXPECT_TRUE(t.finished());
    EXPECT_TRUE(Read(Run("tutorial")).finished);

    std::vector<std::string> texts;
    for (int i = 0; i < TutorialManager::TextCount; ++i) texts.push_back(t.TextBox(i)->PlainText());
    EXPECT_EQ(seen, texts);
    // Struck through and faded out, all but the last; the last is up, just below full.
    for (int i = 0; i < TutorialManager::TextCount - 1; ++i) {
        EXPECT_TRUE(t.TextBox(i)->text().starts_with("<s>")) << i;
        EXPECT_FALSE(t.TextBox(i)->gameObject().activeSelf()) << i;
    }
    EXPECT_TRUE(t.lastTextBox->gameObject().activeSelf());
    EXPECT_NEAR(t.lastTextBox->color.a, 0.99f, 1e-3f);

    Step(72 * 2);
    EXPECT_EQ(backend.ReceivedCount(), 0u) << "the backend heard of the tutorial";
    EXPECT_EQ(peerMessages, 0) << "a room message went out";
    EXPECT_TRUE(t.tutorialEnvironment->activeSelf()) << "the end leaves the area as it is";

    // On to the main menu as a player goes: the menu button, the room menu, its leave button.
    EXPECT_NE(Run("menu").find("\"open\":true"), std::string::npos);
    const std::string pressed = Run("press InGameMain/RoomMenuButton");
    EXPECT_NE(pressed.find("\"event\":\"pressed\""), std::string::npos) << pressed;
    Run("press RoomMenuPage/LeaveButton");
    ASSERT_TRUE(StepUntil([&] { return scene.reloadCount() == 1 && Session()->menuReady(); }));
    EXPECT_TRUE(Session()->mainPage->activeSelf());
    EXPECT_FALSE(Tutorial()->IsTutorialRunning());
    EXPECT_TRUE(LightOn("MainLight"));
    EXPECT_TRUE(Played());
}

// What each step waits for, and what it does not take: an action during the text transition
// into a step is not that step's action (its counter is recorded after the transition), a
// counter that wraps still counts, and a held key passes only its own step.
TEST_F(TutorialSceneTest, AStepTakesOnlyItsOwnActionAndOnlyOnceItsTextIsUp) {
    Start();
    TutorialManager& t = *Tutorial();
    PlaceOnTable(*t.firstBrick, 0.05f);
    ASSERT_TRUE(AwaitStep(1));
    PlaceOnTable(*t.secondBrick, 0.05f + brick::BrickLayer);

    // Walking while the text changes to the walking step.
    ASSERT_TRUE(StepUntil([&] { return t.advancing(); }));
    counters.lateral = 49;
    ASSERT_TRUE(AwaitStep(2));
    Step(30);
    EXPECT_EQ(t.step(), 2) << "walking during the transition passed the walking step";
    // The counter wraps from 49 to 0 on the next frame of walking.
    counters.lateral = 0;
    ASSERT_TRUE(AwaitStep(3));

    // L passes the walking step only: held on, it leaves the flying step waiting for V.
    input().SetKey(Key::L, true);
    Step(72 * 3);
    EXPECT_EQ(t.step(), 3);
    input().SetKey(Key::L, false);
    input().SetKey(Key::V, true);
    ASSERT_TRUE(AwaitStep(4));
    input().SetKey(Key::V, false);

    // R stands in for a turn; the menu step has no key.
    input().SetKey(Key::R, true);
    ASSERT_TRUE(AwaitStep(5));
    input().SetKey(Key::R, false);
    for (Key key : {Key::L, Key::V, Key::R, Key::S}) input().SetKey(key, true);
    Step(72 * 3);
    EXPECT_EQ(t.step(), 5) << "a key passed the menu step";
    for (Key key : {Key::L, Key::V, Key::R, Key::S}) input().SetKey(key, false);

    // Placing a held brick leaves the count of bricks as it was (the placed brick takes the held
    // one's place): one taken and placed, one more taken, is two, not three.
    ++counters.menu;
    ASSERT_TRUE(AwaitStep(6));
    Run("hold 4x2 -16777216 right");
    Run("hand 60.01 " + std::to_string(0.05f + 2 * brick::BrickLayer) + " 0.21 0 3 0");
    ASSERT_NE(Run("release").find("\"snapped\":true"), std::string::npos);
    Step(20);  // the held brick it replaced goes over the next frames
    Run("hold 1x2 -16777216 left");
    Step(72 * 2);
    EXPECT_EQ(t.step(), 6);
    Run("hold 1x2 -16777216 right");
    ASSERT_TRUE(AwaitStep(7));

    // The palette step wants its counter above the recorded value; S passes the spawner step.
    ++counters.palette;
    ASSERT_TRUE(AwaitStep(8));
    input().SetKey(Key::S, true);
    ASSERT_TRUE(AwaitStep(9));
    input().SetKey(Key::S, false);
    EXPECT_FALSE(Played());
}

TEST_F(TutorialSceneTest, AStartWhileTheStartRunsIsIgnoredButLogsTheQualityLevel) {
    Compose();
    ASSERT_TRUE(Session()->tutorialStarted());
    ASSERT_TRUE(Tutorial()->starting());
    Tutorial()->StartTutorial();
    ASSERT_TRUE(AwaitStep(0));
    EXPECT_EQ(log.Count(LogLevel::Log, "Quality level: 3"), 2);
    int firstBricks = 0;
    for (auto* attach : scene.FindObjectsOfType<BrickAttach>()) {
        if (attach->normalPrefabName == "4x2" &&
            attach->gameObject().name().find("Placed") == std::string::npos) {
            ++firstBricks;
        }
    }
    EXPECT_EQ(firstBricks, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// No room service: the way of a failed join, back to the main menu with the reason, the tutorial
// marked played so that the start-up does not try again by itself, and offered again by the menu.
TEST_F(TutorialSceneTest, ARoomServiceThatNeverAnswersLeadsToTheMenuWhichCanStartItAgain) {
    Compose(false);
    ASSERT_TRUE(Tutorial()->IsTutorialRunning());
    Step(72 * 9);
    EXPECT_FALSE(Played()) << "given up before the 10 s";
    ASSERT_TRUE(StepUntil([&] { return scene.reloadCount() == 1; }, 72 * 3));
    EXPECT_EQ(log.Count(LogLevel::Error, "Connecting to the room service failed"), 1);
    EXPECT_TRUE(Played());
    ASSERT_TRUE(StepUntil([&] { return Session()->menuReady(); }));
    EXPECT_TRUE(Session()->errorMenu->activeSelf());
    EXPECT_EQ(Session()->errorReasonText->text(), SessionManager::ConnectTimeoutText);
    EXPECT_FALSE(Tutorial()->IsTutorialRunning());
    EXPECT_FALSE(Tutorial()->tutorialEnvironment->activeSelf());
    EXPECT_TRUE(LightOn("MainLight"));
    EXPECT_FALSE(LightOn("TutorialLight"));

    const std::string replayed = Run("tutorial play");
    EXPECT_NE(replayed.find(R"("running":true)"), std::string::npos) << replayed;
    EXPECT_EQ(scene.reloadCount(), 2);
    EXPECT_TRUE(Session()->tutorialStarted());
    EXPECT_TRUE(Tutorial()->IsTutorialRunning());
    EXPECT_FALSE(Played());
}

// Leaving in the middle (the console's leave is the menu's leave button) marks it played and
// leaves nothing of it: not the light, not the area, not the room or the bricks in it.
TEST_F(TutorialSceneTest, LeavingInTheMiddleLeavesNeitherTheTutorialLightNorItsRoomBehind) {
    Start();
    JoinPeer();
    PlaceOnTable(*Tutorial()->firstBrick, 0.05f);
    ASSERT_TRUE(AwaitStep(1));
    ASSERT_TRUE(StepUntil([&] { return !peer->Objects().empty(); }));

    EXPECT_EQ(Run("leave"), R"({"event":"left"})");
    EXPECT_TRUE(Played());
    ASSERT_TRUE(StepUntil([&] { return Session()->menuReady(); }));
    EXPECT_FALSE(Tutorial()->IsTutorialRunning());
    EXPECT_FALSE(Tutorial()->tutorialEnvironment->activeSelf());
    EXPECT_TRUE(LightOn("MainLight"));
    EXPECT_FALSE(LightOn("TutorialLight"));
    EXPECT_FALSE(Session()->Connected());
    EXPECT_FALSE(Session()->errorMenu->activeSelf()) << "leaving is no error";
    ASSERT_TRUE(StepUntil([&] { return peer->Clients().size() <= 1 && peer->Objects().empty(); }))
        << "the player or the second brick stayed in the tutorial's room";
    EXPECT_EQ(backend.ReceivedCount(), 0u);
}

// A reload in the middle (a dropped connection; a restart reads the same settings) starts the
// tutorial from its first step again.
TEST_F(TutorialSceneTest, AReloadInTheMiddleStartsItAgainFromTheFirstStep) {
    Start();
    PlaceOnTable(*Tutorial()->firstBrick, 0.05f);
    ASSERT_TRUE(AwaitStep(1));
    scene.Reload();
    Step();
    ASSERT_TRUE(StepUntil([&] { return Tutorial()->step() == 0; }, 72 * 20));
    EXPECT_FALSE(Played());
    EXPECT_TRUE(Tutorial()->firstBrick);
    EXPECT_TRUE(LightOn("TutorialLight"));
}

TEST_F(TutorialSceneTest, TheInputCommandsReachTheInputAndRefuseWhatNoDeviceHas) {
    Start();
    Run("key L down");
    Run("button grip down left");
    Step();
    EXPECT_TRUE(input().GetKey(Key::L));
    EXPECT_TRUE(input().GetButton(Hand::Left, ControllerButton::Grip));
    EXPECT_EQ(input().Controller(Hand::Left).grip, 1.0f);
    Run("key L up");
    Run("button grip up left");
    Step();
    EXPECT_FALSE(input().GetKey(Key::L));
    EXPECT_FALSE(input().GetButton(Hand::Left, ControllerButton::Grip));

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"key", "key needs"},
        {"key Sideways down", "key needs"},
        {"key L pressed", "key needs"},
        {"key L down now", "key needs"},
        {"tutorial skip", "tutorial takes"},
        {"tutorial play now", "tutorial takes"},
        {"tutorial await", "tutorial takes"},
        {"tutorial await 11", "no tutorial step 11"},
        {"tutorial play", "from the main menu only"},
    };
    for (const auto& [line, error] : refused) {
        const std::string answer = Run(line);
        EXPECT_NE(answer.find(R"({"event":"error")"), std::string::npos) << line << ": " << answer;
        EXPECT_NE(answer.find(error), std::string::npos) << line << ": " << answer;
    }
}

}  // namespace
}  // namespace tessellon::testing
