// The menu board's export page and reporters in the whole game scene, against a scripted
// backend and a real room service in this process.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include "app/compose_menus_parts.h"
#include "app/game_scene.h"
#include "assets/music_loop.h"
#include "backend/analytics_controller.h"
#include "backend/user_id.h"
#include "common/project_layers.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/line_renderer.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/ui/canvas.h"
#include "platform/ui/system_browser.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_ray_interactor.h"
#include "services/rooms/room_server_thread.h"
#include "session/collision_sound.h"
#include "session/controller_button_input.h"
#include "session/export_manager.h"
#include "session/loading_error.h"
#include "session/music_player.h"
#include "session/options_tab_system.h"
#include "session/recent_rooms_manager.h"
#include "session/room_menu.h"
#include "session/session_manager.h"
#include "session/slider_control.h"
#include "session/ui_button_events.h"
#include "settings/user_settings.h"
#include "shared_state/room_ownership_sync.h"
#include "tests/platform/http/scripted_http_server.h"

namespace tessellon::testing {
namespace {

// Frame counts in these tests are seventy-seconds of a second: 72 steps make one second of scene
// time, and 72 * 20 make twenty.
constexpr float FrameTime = 1.0f / 72.0f;

// Port 0 lets the system choose a free port; the one it chose is read back from the running
// server.
RoomServerSettings LoopbackRooms() {
    RoomServerSettings s;
    s.port = 0;
    return s;
}

// Each test gets a freshly composed game that stands on the main page, with its own backend, room
// service and settings store.
class MenusSceneTest : public ::testing::Test {
protected:
    MenusSceneTest() : rooms(LoopbackRooms()) {
        Log::SetConsoleEnabled(getenv("TESSELLON_TEST_LOG") != nullptr);
        // This state is static and outlives a scene, so what an earlier test left behind has to go
        // before the menus read it.
        LoadingError::ClearError();
        LoadingError::IntentionalDisconnect = false;
        store.SetInt("tutorial_played", 1);
        store.SetString("nickname", "Tester");
        // Scripted before the scene is composed, so that requests sent during its start already
        // find their answers.
        backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
        backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"my room"})"));
        backend.Answer("/fetch-bricks",
                       ScriptedAnswer::Text(R"({"bricks":[],"ownerShortIdPrefix":"abcdefgh"})"));
        backend.Answer("/report-exception", ScriptedAnswer::Text(""));
        backend.Answer("/api/rooms/ping", ScriptedAnswer::Text("", 204));
        context.settingsStore = &store;
        // All three hosts are the one scripted server, so the tests tell requests apart by path
        // alone.
        context.hosts.functionsHost = context.hosts.regionHost = context.hosts.websiteHost =
            backend.url();
        context.rooms = {"127.0.0.1", static_cast<std::uint16_t>(rooms.Port())};
        PrepareGameResources(scene, context);
        // The scene keeps this as a function, which lets a test build the whole game a second time
        // with Reload.
        scene.SetComposition([this](Scene& s) { ComposeGameScene(s, context); });
        scene.Compose();
        // The session manager does not exist until the scene is composed, so the condition asks
        // for it first. Tests may press buttons from their first line on.
        StepUntil([this] { return Session() && Session()->menuReady(); });
    }
    ~MenusSceneTest() override { Log::SetConsoleEnabled(true); }

    // Looked up on every call instead of being kept, because a reload replaces the manager and
    // would leave an old pointer behind.
    SessionManager* Session() const { return scene.FindObjectOfType<SessionManager>(true); }
    Input& input() { return *scene.GetSystem<Input>(); }
    ExportManager* ExportPage() const { return scene.FindObjectOfType<ExportManager>(true); }
    // A failed ASSERT returns from this helper and not from the test that called it, as in the
    // other void helpers below.
    void Join(const std::string& code = "123456") {
        Session()->JoinRoomWrapper(code);
        // Connected alone is not enough: the room's content is still loading for a while, and the
        // tests expect the menus after that.
        ASSERT_TRUE(
            StepUntil([this] { return Session()->Connected() && !Session()->Loading(); }, 72 * 20));
    }
    // The in-game page's export button, as a pointer presses it.
    void OpenExportPage() {
        if (!Session()->InGameMenuUp()) {
            // Held for one frame and released for the next, so that the game sees a press and a
            // later call can make a new one.
            input().SetKey(Key::M, true);
            Step();
            input().SetKey(Key::M, false);
            Step();
            ASSERT_TRUE(Session()->InGameMenuUp());
        }
        // Everything is closed first, so the export page is opened anew even when it is already
        // showing, as in the later rounds of a loop.
        Session()->DisableAllMenus();
        Session()->inGameMain->SetActive(true);
        Button* open = Session()
                           ->inGameMain->transform()
                           .Find("ExportRoomButton")
                           ->gameObject()
                           .GetComponent<Button>();
        open->Click();
        ASSERT_TRUE(Session()->exportRoomMenu->activeSelf());
    }
    // Presses a button by its path below the menu board, as a pointer does: it must be shown.
    void Press(const std::string& path) {
        // Paths start below the board, as in "MainPage/SettingsButton". A missing, buttonless or
        // hidden target fails with its path. No ray is involved; MenuPointerTest covers the
        // pointing itself.
        Transform* found = Session()->menuBoard->transform().Find(path);
        ASSERT_NE(found, nullptr) << path;
        Button* button = found->gameObject().GetComponent<Button>();
        ASSERT_NE(button, nullptr) << path;
        ASSERT_TRUE(button->gameObject().activeInHierarchy()) << path << " is not shown";
        button->Click();
    }
    // Each character becomes a button name: 'b' presses "Keyb" and a blank presses "Space", so a
    // character without a key on that page fails in Press.
    void PressKeys(const std::string& page, const std::string& keys) {
        for (char c : keys)
            Press(page + "/" + (c == ' ' ? std::string("Space") : "Key" + std::string(1, c)));
    }
    // A missing text comes back as a marker with its path instead of stopping the test, so a
    // failed comparison shows which element was not found.
    std::string TextOf(const std::string& path) {
        Transform* found = Session()->menuBoard->transform().Find(path);
        return found && found->gameObject().GetComponent<Text>()
                   ? found->gameObject().GetComponent<Text>()->text()
                   : "<no text " + path + ">";
    }
    // The scene advances by a fixed time, while the short sleep gives the server threads real time
    // to answer. The two clocks are unrelated: one second in the scene can pass in a tenth of a
    // real one.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene.Frame(FrameTime);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Asks before the first frame, so a condition that already holds costs no step, and once more
    // after the last. The default of 3000 frames is about 42 s of scene time.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    // The order of the members matters: the servers and the store exist before the context points
    // at them, and since destruction runs backwards, the scene is gone before they are.
    ScriptedHttpServer backend;
    RoomServerThread rooms;
    MemoryKeyValueStore store;
    GameContext context;
    Scene scene;
    LogCapture log;
};

TEST_F(MenusSceneTest, EachExportAnswerShowsItsText) {
    struct Case {
        ScriptedAnswer answer;
        const char* top;
        bool started;
    };
    // The text of the answer decides, and its case counts: "Success" starts the export, while
    // "success" ends in the general error text just as a server failure does.
    const Case cases[] = {
        {ScriptedAnswer::Text("Success"), ExportManager::StartedText, true},
        {ScriptedAnswer::Text("Error: Room was exported less than 5 minutes ago"),
         ExportManager::RateLimitedText, false},
        {ScriptedAnswer::Text("Error: Room has no bricks"), ExportManager::EmptyRoomText, false},
        {ScriptedAnswer::Text("Error: database down", 500), ExportManager::ErrorText, false},
        {ScriptedAnswer::Text("success"), ExportManager::ErrorText, false},
    };
    Join();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        backend.Answer("/begin-export", c.answer);
        // The first case leaves the button disabled and the address showing, so from the second
        // round on the initial values below also prove that opening the page resets it.
        OpenExportPage();
        ExportManager* page = ExportPage();
        EXPECT_EQ(page->topText->text(), ExportManager::InitialTopText);
        EXPECT_EQ(page->bottomText->text(), ExportManager::InitialBottomText);
        EXPECT_FALSE(page->urlButton->gameObject().activeSelf());

        // The backend counts over the whole loop, so each round compares with the count from
        // before its own click.
        const size_t before = backend.ReceivedCount("/begin-export");
        page->exportButton->Click();
        // Checked without a frame in between: the page has to change within the click, before any
        // answer can arrive.
        EXPECT_EQ(page->topText->text(), ExportManager::StartingText);
        EXPECT_EQ(page->bottomText->text(), "");
        EXPECT_FALSE(page->exportButton->interactable);
        page->exportButton->Click();  // ignored while the first runs
        ASSERT_TRUE(StepUntil([page] { return !page->exporting(); }));
        // Two clicks, one request.
        ASSERT_EQ(backend.ReceivedCount("/begin-export"), before + 1);
        // This request carries the code alone, whereas the room-info requests put "v0.2-" in front
        // of it.
        EXPECT_EQ(backend.Received("/begin-export").back().Field("room"), "123456")
            << "the bare room code";

        EXPECT_EQ(page->topText->text(), c.top);
        // After a failure the button works again for another try; after a started export it stays
        // off until the page is opened again.
        EXPECT_EQ(page->exportButton->interactable, !c.started);
        EXPECT_EQ(page->urlButton->gameObject().activeSelf(), c.started);
        const std::string url = backend.url() + "/exports/123456";
        EXPECT_EQ(page->urlText->text(), c.started ? url : "");
        if (c.started) {
            page->urlButton->Click();
            EXPECT_EQ(SystemBrowser::LastOpened(), url);
            EXPECT_TRUE(log.Contains("Open in the browser: " + url)) << "headless: logged";
        }
    }
    // Shown again after a started export: the first texts, no address.
    backend.Answer("/begin-export", ScriptedAnswer::Text("Success"));
    OpenExportPage();
    ExportPage()->exportButton->Click();
    ASSERT_TRUE(StepUntil([this] { return !ExportPage()->exporting(); }));
    // Makes sure that the button really is off, as otherwise the check after reopening would prove
    // nothing.
    ASSERT_FALSE(ExportPage()->exportButton->interactable);
    OpenExportPage();
    EXPECT_TRUE(ExportPage()->exportButton->interactable);
    EXPECT_EQ(ExportPage()->topText->text(), ExportManager::InitialTopText);
    EXPECT_EQ(ExportPage()->urlText->text(), "");
    EXPECT_FALSE(ExportPage()->urlButton->gameObject().activeSelf());
}

TEST_F(MenusSceneTest, TheComposedPingGoesOutOnlyOnceInARoom) {
    // One second of scene time on the main page, in which a ping sent without a room would show
    // up.
    Step(72);
    EXPECT_EQ(backend.ReceivedCount("/api/rooms/ping"), 0u) << "no ping from the main menu";
    Join();
    ASSERT_TRUE(StepUntil([this] { return backend.ReceivedCount("/api/rooms/ping") >= 1; }));
    const auto ping = backend.Received("/api/rooms/ping").at(0);
    // The fields are compared by position, so adding one or changing their order in the ping
    // breaks this test: the room code has to stay second of four.
    ASSERT_EQ(ping.queryFields.size(), 4u);
    EXPECT_EQ(ping.queryFields[1], (std::pair<std::string, std::string>{"room_code", "123456"}));
}

TEST_F(MenusSceneTest, APointerCreatesANamedRoomAndJoinsByTheNumberPad) {
    backend.Answer("/create-room",
                   ScriptedAnswer::Text(R"({"name":"big tower","code":"123456","error":""})"));
    ASSERT_TRUE(Session()->mainPage->activeSelf());
    Press("MainPage/CreateRoomButton");
    // A name the filter refuses. The key presses still show it in full; the refusal comes with the
    // create button.
    PressKeys("CreateRoomNamePage", "big shit");
    EXPECT_EQ(TextOf("CreateRoomNamePage/RoomNameText"), "big shit");
    Press("CreateRoomNamePage/CreateButton");
    EXPECT_EQ(TextOf("CreateRoomNamePage/RoomNameStatusText"),
              "That name is not allowed, please choose another.");
    // Four steps back remove the refused word and leave "big " with its blank, so typing "tower"
    // gives "big tower".
    for (int i = 0; i < 4; ++i) Press("CreateRoomNamePage/Backspace");
    PressKeys("CreateRoomNamePage", "tower");
    Press("CreateRoomNamePage/CreateButton");
    // The count is 1 although the create button was pressed twice, because the refused name is
    // stopped before anything is sent.
    ASSERT_TRUE(StepUntil([this] { return backend.ReceivedCount("/create-room") == 1; }));
    EXPECT_EQ(backend.Received("/create-room").at(0).Field("name"), "big tower");
    EXPECT_EQ(backend.ReceivedCount("/create-room"), 1u) << "the refused name sent nothing";

    // Back on the main page: the number pad joins the room.
    Session()->DisableAllMenus();
    Session()->mainPage->SetActive(true);
    Press("MainPage/JoinByCodeButton");
    PressKeys("JoinByCodePage", "1234567");
    Press("JoinByCodePage/Backspace");
    EXPECT_EQ(Session()->GetRoomName(), "123456") << "seven typed, one taken back";
    Press("JoinByCodePage/JoinButton");
    // The loading page has to appear with the press itself; the connection is awaited afterwards.
    EXPECT_TRUE(Session()->loadingPage->activeSelf());
    ASSERT_TRUE(
        StepUntil([this] { return Session()->Connected() && !Session()->Loading(); }, 72 * 20));
    EXPECT_EQ(Session()->GetRoomName(), "123456");
}

TEST_F(MenusSceneTest, TheNicknamePageStoresANameTypedByPointer) {
    Session()->DisableAllMenus();
    Session()->miscSettingsPage->SetActive(true);
    Press("MiscSettingsPage/ChangeNicknameButton");
    ASSERT_TRUE(Session()->enterNamePage->activeSelf());
    EXPECT_EQ(TextOf("EnterNamePage/NameText"), "Tester");
    // Six presses for the six letters of "Tester", which empties the field.
    for (int i = 0; i < 6; ++i) Press("EnterNamePage/Backspace");
    Press("EnterNamePage/SubmitButton");
    EXPECT_EQ(TextOf("EnterNamePage/NameStatusText"), "Please type a name first.");
    // A refused empty name must leave the stored one untouched.
    EXPECT_EQ(store.GetString("nickname", ""), "Tester");
    // The two leading blanks are dropped, and typing stops at 15 characters: "max power 2000" has
    // 14, so the blank after it is the last one taken and stays in the stored name.
    PressKeys("EnterNamePage", "  max power 2000 and more");
    auto* click = Session()->enterNamePage->GetComponent<AudioSource>();
    ASSERT_NE(click, nullptr);
    EXPECT_NE(click->clip, nullptr);
    EXPECT_TRUE(click->isPlaying()) << "each key clicks";
    EXPECT_EQ(TextOf("EnterNamePage/NameText"), "max power 2000 ")
        << "15 characters, no first space";
    Press("EnterNamePage/SubmitButton");
    EXPECT_EQ(store.GetString("nickname", ""), "max power 2000 ");
    EXPECT_TRUE(Session()->miscSettingsPage->activeSelf()) << "back where it was opened from";
    // The fixture scripts no answer for this path; what counts is that the name was sent once.
    ASSERT_TRUE(StepUntil([this] { return backend.ReceivedCount("/setnickname") == 1; }));
}

TEST_F(MenusSceneTest, RecentRoomsShowNamesAndBrickCountsAndJoinByRow) {
    // Composed again over a setting with six rooms; the third one's info request fails.
    store.SetString("recent_rooms", "111111,222222,33333333,444444,555555,123456");
    // A function instead of a fixed answer, because each room needs its own. It has to be in place
    // before the reload, which builds the list anew.
    backend.Answer("/room-info", [](const ReceivedRequest& request) {
        const std::string room = request.Field("room");
        if (room == "v0.2-33333333") return ScriptedAnswer::Text("down", 500);
        if (room == "v0.2-123456")
            return ScriptedAnswer::Text(R"({"name":"my room","brickCount":"1234"})");
        // Skips the five characters of "v0.2-" and takes the first digit: "v0.2-444444" answers
        // "room 4", which the list shows as "Room 4".
        return ScriptedAnswer::Text(R"({"name":"room )" + room.substr(5, 1) +
                                    R"(","brickCount":"1"})");
    });
    scene.Reload();
    Step(2);
    // The reload made a new session manager, so its menu has to become ready again before a button
    // is pressed.
    ASSERT_TRUE(StepUntil([this] { return Session() && Session()->menuReady(); }));
    Press("MainPage/RecentRoomsButton");
    auto* recent = scene.FindObjectOfType<RecentRoomsManager>(true);
    ASSERT_TRUE(recent->gameObject().activeInHierarchy());
    // The code comes from the stored setting and needs no answer: eight digits are shown in pairs,
    // even for the room whose name fails to load.
    EXPECT_EQ(TextOf("JoinRecentPage/RecentRooms/List/Row2/Code"), "33 33 33 33");
    ASSERT_TRUE(StepUntil([recent] { return !recent->loadingNames(); }));
    // One request for each stored room; the failed one is not sent again.
    EXPECT_EQ(backend.ReceivedCount("/room-info"), 6u);
    // In the order of the stored list. A failed room has no brick count, a count of 1 takes the
    // singular, and "1234" gets its thousands separator.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Room 1", "1 brick"}, {"Room 2", "1 brick"}, {"Failed to load name", ""},
        {"Room 4", "1 brick"}, {"Room 5", "1 brick"}, {"My Room", "1,234 bricks"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string row = "JoinRecentPage/RecentRooms/List/Row" + std::to_string(i);
        EXPECT_EQ(TextOf(row + "/Name"), rows[i].first) << row;
        EXPECT_EQ(TextOf(row + "/Bricks"), rows[i].second) << row;
    }
    EXPECT_FALSE(Session()
                     ->menuBoard->transform()
                     .Find("JoinRecentPage/RecentRooms/List/Row6")
                     ->gameObject()
                     .activeSelf())
        << "no row past the list";

    Press("JoinRecentPage/RecentRooms/DownButton");
    // Row names count from 0 over the whole list, so after paging down Row5 is still the sixth
    // room, the one with code 123456.
    Press("JoinRecentPage/RecentRooms/List/Row5");
    EXPECT_TRUE(Session()->loadingPage->activeSelf());
    ASSERT_TRUE(
        StepUntil([this] { return Session()->Connected() && !Session()->Loading(); }, 72 * 20));
    EXPECT_EQ(Session()->GetRoomName(), "123456");
}

TEST_F(MenusSceneTest, NoRecentRoomsShowsItsTextAndNoPaging) {
    Press("MainPage/RecentRoomsButton");
    EXPECT_TRUE(Session()
                    ->menuBoard->transform()
                    .Find("JoinRecentPage/NoRecentRooms")
                    ->gameObject()
                    .activeInHierarchy());
    EXPECT_FALSE(Session()
                     ->menuBoard->transform()
                     .Find("JoinRecentPage/RecentRooms")
                     ->gameObject()
                     .activeSelf());
    // Ten frames in which a request for a name would have been sent.
    Step(10);
    EXPECT_EQ(backend.ReceivedCount("/room-info"), 0u);
}

TEST_F(MenusSceneTest, EachSettingsControlWritesItsSettingAndShowsTheStoredValue) {
    struct Case {
        const char* page;
        const char* control;
        const char* press;  // "Plus", "Minus", "On" or "Off"
        const char* key;
        std::string stored;  // the stored value after the press, as text
    };
    // No two rows share a key, so each press starts from that setting's default and the order of
    // the rows does not matter.
    const Case cases[] = {
        {"AudioSettingsPage", "MusicSwitch", "Off", "play_music", "0"},
        {"AudioSettingsPage", "BrickClickSoundsSwitch", "Off", "brick_click_sounds", "0"},
        {"AudioSettingsPage", "MicSwitch", "Off", "microphone_enabled", "0"},
        {"AudioSettingsPage", "OtherMicsSwitch", "Off", "other_player_mics_enabled", "0"},
        {"AudioSettingsPage", "PushToTalkSwitch", "On", "push_to_talk", "1"},
        {"AudioSettingsPage", "MusicVolumeStepper", "Plus", "music_volume", "0.06"},
        {"ControlsSettingsPage", "TeleportSwitch", "Off", "teleport_triggers", "0"},
        {"ControlsSettingsPage", "SmoothTurnSwitch", "On", "smooth_rotation", "1"},
        {"ControlsSettingsPage", "MovementSpeedStepper", "Plus", "movement_speed", "0.6"},
        {"ControlsSettingsPage", "RotationSpeedStepper", "Minus", "rotation_speed", "0.4"},
        {"ControlsSettingsPage", "VignetteStepper", "Plus", "vignette_strength", "0.1"},
        {"ControlsSettingsPage", "PlayerScaleStepper", "Plus", "player_scale", "6"},
        {"MiscSettingsPage", "PerformanceModeSwitch", "On", "super_ultra_performance_mode", "1"},
        {"MiscSettingsPage", "RenderDistanceStepper", "Minus", "render_distance", "9"},
        {"MiscSettingsPage", "BrickShininessStepper", "Plus", "brick_shininess", "6"},
    };
    // Tries the key as an integer first, with -1000 standing for "no integer here", and then as a
    // float rounded to two decimals, so that 0.6 reads as "0.6" in spite of float rounding. No
    // case stores -1000 itself.
    auto stored = [this](const std::string& key) {
        const int i = store.GetInt(key, -1000);
        if (i != -1000) return std::to_string(i);
        std::ostringstream text;
        text << std::round(store.GetFloat(key, -1) * 100) / 100;
        return text.str();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.press);
        // The page has to be open before Press, which refuses a control that is not shown.
        ShowBoardPage(Session(), &Session()->menuBoard->transform().Find(c.page)->gameObject());
        Press(std::string(c.page) + "/" + c.control + "/" + c.press);
        EXPECT_EQ(stored(c.key), c.stored);
    }
    // The stored number is a step and not a percentage: 6 shows as 125%, and 1, further down, as
    // 15%.
    EXPECT_EQ(TextOf("ControlsSettingsPage/PlayerScaleStepper/Percent"), "125%");
    EXPECT_EQ(TextOf("MiscSettingsPage/BrickShininessStepper/Percent"), "125%");

    // Stored elsewhere (another control, the console), shown when the page opens again.
    store.SetInt("render_distance", 3);
    store.SetInt("smooth_rotation", 0);
    store.SetInt("player_scale", 1);
    ShowBoardPage(Session(), Session()->miscSettingsPage);
    EXPECT_EQ(TextOf("MiscSettingsPage/RenderDistanceStepper/Value"), "3");
    ShowBoardPage(Session(), Session()->controlsSettingsPage);
    auto* smooth = Session()
                       ->controlsSettingsPage->transform()
                       .Find("SmoothTurnSwitch")
                       ->gameObject()
                       .GetComponent<OnOffControl>();
    // The loop above left this setting on, so an off switch here means that the page read the
    // store when it was opened.
    EXPECT_FALSE(smooth->isOn());
    EXPECT_TRUE(smooth->offButton->selected());
    EXPECT_EQ(TextOf("ControlsSettingsPage/PlayerScaleStepper/Percent"), "15%");
}

TEST_F(MenusSceneTest, TheSettingsTabsShowOnePageAndComeBackToIt) {
    Press("MainPage/SettingsButton");
    Step();
    EXPECT_TRUE(Session()->settingsPage->activeSelf());
    EXPECT_TRUE(Session()->audioSettingsPage->activeSelf()) << "the first tab";
    Press("SettingsPage/ControlsTab");
    EXPECT_FALSE(Session()->audioSettingsPage->activeSelf());
    EXPECT_TRUE(Session()->controlsSettingsPage->activeSelf());
    Press("SettingsPage/BackButton");
    EXPECT_TRUE(Session()->mainPage->activeSelf());
    // The tab pages are pages of their own and not part of SettingsPage, so going back has to hide
    // the open tab as well.
    EXPECT_FALSE(Session()->controlsSettingsPage->activeSelf());
    Press("MainPage/SettingsButton");
    EXPECT_TRUE(Session()->controlsSettingsPage->activeSelf()) << "the tab chosen last";
}

TEST_F(MenusSceneTest, EveryBoardButtonHasItsLook) {
    int buttons = 0;
    for (Button* button : Session()->menuBoard->GetComponentsInChildren<Button>(true)) {
        ++buttons;
        EXPECT_NE(button->gameObject().GetComponent<UIButtonEvents>(), nullptr)
            << button->gameObject().name();
    }
    // With no buttons found the loop would check nothing and the test would pass, so an empty
    // board has to fail here.
    EXPECT_GT(buttons, 0);
}

TEST_F(MenusSceneTest, TheSoundtrackPlaysAndFollowsItsSetting) {
    auto* music = scene.FindObjectOfType<MusicPlayer>(true);
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(music->songs.size(), 1u);
    EXPECT_EQ(music->songs[0]->name, MusicLoop::DefaultPath);
    Step(2);
    EXPECT_TRUE(music->source->isPlaying()) << "play_music is on by default";
    EXPECT_EQ(music->source->clip, music->songs[0]);
    Session()->userSettings->SetPlayMusicEnabled(false);
    // No frame runs after the change, so the player has to stop the music when the setting changes
    // and not at its next update.
    EXPECT_FALSE(music->source->isPlaying());
    EXPECT_TRUE(music->musicDisabled());
}

// The menu rays as a player's hands point them: both start from one aim point that the test
// places 2 m before an element of the board, looking at it.
class MenuPointerTest : public MenusSceneTest {
protected:
    // The base constructor has already composed the game, so both hands exist. They share one
    // origin, so a test can aim without knowing which hand holds the pointer.
    MenuPointerTest() {
        aim = scene.CreateGameObject("Aim");
        for (GameObject* hand : {Session()->menuLeftHand.Get(), Session()->menuRightHand.Get()})
            hand->GetComponent<XRRayInteractor>()->rayOriginTransform = &aim->transform();
    }
    // Returns a reference, so ASSERT cannot be used here; a missing element is recorded as a
    // failure and the board itself stands in for it, which keeps the test running.
    GameObject& Element(const std::string& path) {
        Transform* found = Session()->menuBoard->transform().Find(path);
        EXPECT_NE(found, nullptr) << path;
        return found ? found->gameObject() : *Session()->menuBoard;
    }
    // The board's forward points away from the player. With forward (0, 0, 1) and an element at z
    // = 5, the aim stands at z = 3 and looks towards +z.
    void AimAt(const std::string& path) {
        const glm::vec3 forward = Session()->menuBoard->transform().forward();
        aim->transform().SetPositionAndRotation(
            Element(path).transform().position() - forward * 2.0f, math::LookRotation(forward));
    }
    // Stands before the board as AimAt does but looks the opposite way, so the ray meets nothing
    // of it.
    void AimAway() {
        const glm::vec3 forward = Session()->menuBoard->transform().forward();
        aim->transform().SetPositionAndRotation(
            Session()->menuBoard->transform().position() - forward * 2.0f,
            math::LookRotation(-forward));
    }
    // A pull of the hand's index trigger: held for a few frames, as a finger does.
    void Pull(Hand hand) {
        // The button and the analogue value change together, so code that reads either of them
        // sees the same pull.
        input().SetControllerButton(hand, ControllerButton::IndexTrigger, true);
        input().SetIndexTrigger(hand, 1.0f);
        Step(4);
        input().SetControllerButton(hand, ControllerButton::IndexTrigger, false);
        input().SetIndexTrigger(hand, 0.0f);
        // One more frame, so that the release is seen as well before the test goes on.
        Step();
    }
    XRInteractorLineVisual& Line(const Handle<GameObject>& hand) {
        return *hand->GetComponent<XRInteractorLineVisual>();
    }
    GameObject* aim = nullptr;
};

TEST_F(MenuPointerTest, TheRayHoversWhatItPointsAtAndTheTriggerClicksIt) {
    ASSERT_TRUE(Session()->menuLeftHand->activeInHierarchy()) << "the pointer starts on the left";
    GameObject& settings = Element("MainPage/SettingsButton");
    auto* look = settings.GetComponent<UIButtonEvents>();
    // Taken before the ray arrives, as the measure for both the growth and the exact return to the
    // old size.
    const glm::vec3 size = settings.transform().localScale();
    AimAt("MainPage/SettingsButton");
    // Twenty frames, about 0.28 s, let the hover animation run to its end, so its index can be
    // compared with exactly 1 and later with exactly 0.
    Step(20);
    EXPECT_TRUE(look->hovered());
    EXPECT_TRUE(settings.GetComponent<Button>()->highlightedLook);
    EXPECT_EQ(look->animationIndex(), 1.0f);
    EXPECT_EQ(look->text->color, look->textHoveredColor);
    EXPECT_NE(look->textHoveredColor, look->textBaseColor);
    EXPECT_GT(settings.transform().localScale().x, size.x) << "a hovered button grows";
    // The line is drawn to the board, in the colour of something it can act on.
    const auto& line = Line(Session()->menuLeftHand);
    auto* drawn = Session()->menuLeftHand->GetComponent<LineRenderer>();
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->enabled());
    EXPECT_TRUE(line.validTarget());
    // A straight line from hand to board has two points; the second must lie within 5 cm of the
    // button's centre.
    ASSERT_EQ(drawn->positions().size(), 2u);
    EXPECT_LT(glm::distance(drawn->positions()[1], settings.transform().position()), 0.05f);
    EXPECT_EQ(drawn->startColor, line.validColor);

    // Pointing at another button of the page ends the first one's hover.
    AimAt("MainPage/CreateRoomButton");
    Step(20);
    EXPECT_FALSE(look->hovered());
    EXPECT_EQ(look->animationIndex(), 0.0f);
    EXPECT_EQ(settings.transform().localScale(), size);

    AimAt("MainPage/SettingsButton");
    // The ray has to rest on the button for a frame before the pull, as the click goes to what is
    // hovered.
    Step();
    Pull(Hand::Left);
    EXPECT_TRUE(Session()->settingsPage->activeSelf()) << "the click opened the settings";
    EXPECT_FALSE(Session()->mainPage->activeSelf());

    AimAway();
    Step();
    EXPECT_FALSE(line.validTarget());
    EXPECT_EQ(drawn->startColor, line.invalidColor);
}

TEST_F(MenuPointerTest, ThePullThatMovesThePointerToTheOtherHandClicksNothing) {
    AimAt("MainPage/SettingsButton");
    Step();
    // The pointer starts on the left hand, so this pull comes from the hand without it.
    Pull(Hand::Right);
    ASSERT_TRUE(Session()->menuRightHand->activeInHierarchy());
    EXPECT_FALSE(Session()->menuLeftHand->activeInHierarchy());
    EXPECT_TRUE(Session()->mainPage->activeSelf()) << "the pull only moved the pointer";
    // Both the line's own state and the drawn renderer are checked, since a hidden hand must not
    // leave its last line standing.
    EXPECT_FALSE(Line(Session()->menuLeftHand).visible());
    EXPECT_FALSE(Session()->menuLeftHand->GetComponent<LineRenderer>()->enabled());
    Pull(Hand::Right);
    EXPECT_TRUE(Session()->settingsPage->activeSelf()) << "the next pull clicks";
}

TEST_F(MenuPointerTest, TheRoomMenuTogglesAnswerOnlyTheOwner) {
    Join();
    auto* rules = scene.FindObjectOfType<RoomOwnershipSync>(true);
    ASSERT_NE(rules, nullptr);
    // Closes the page and opens it again, so the checks that follow a change of owner look at a
    // page shown after that change.
    auto openRoomMenu = [this] {
        Session()->DisableAllMenus();
        Session()->inGameMain->SetActive(true);
        Session()->roomMenuPage->SetActive(true);
        Session()->inGameMain->SetActive(false);
    };
    auto toggle = [this](const char* name) {
        return Element(std::string("RoomMenuPage/") + name).GetComponent<Toggle>();
    };
    const char* const names[] = {"LockRoomToggle", "LowGravityToggle",
                                 "BlockedFromMovingThroughBricksToggle"};
    // The room's owner is someone else ("abcdefgh" in the room download).
    if (!Session()->InGameMenuUp()) {
        input().SetKey(Key::M, true);
        Step();
        input().SetKey(Key::M, false);
        Step();
    }
    openRoomMenu();
    for (const char* name : names) EXPECT_FALSE(toggle(name)->interactable) << name;
    EXPECT_EQ(TextOf("RoomMenuPage/RoomMenuSubtitle"),
              "Only the room owner can change these settings.");
    AimAt("RoomMenuPage/LowGravityToggle");
    Step();
    // Has to be the hand that holds the pointer: a pull of the other one would only move the
    // pointer, and the toggle would stay off for the wrong reason.
    Pull(Session()->menuRightHand->activeInHierarchy() ? Hand::Right : Hand::Left);
    // Both the toggle and the shared rule are checked, because a refused click must change
    // neither.
    EXPECT_FALSE(toggle("LowGravityToggle")->isOn());
    EXPECT_FALSE(rules->LowGravity());

    // Ownership goes by the short id, so storing this player's own makes them the owner without
    // joining another room.
    rules->SetOwnerIdPrefix(UserId::GetShortId());
    openRoomMenu();
    for (const char* name : names) EXPECT_TRUE(toggle(name)->interactable) << name;
    EXPECT_EQ(TextOf("RoomMenuPage/RoomMenuSubtitle"),
              "You are the room owner, so you can make changes.");
    // The aim still rests on the low gravity toggle, so the pull that did nothing before now has
    // to work.
    Pull(Session()->menuRightHand->activeInHierarchy() ? Hand::Right : Hand::Left);
    EXPECT_TRUE(toggle("LowGravityToggle")->isOn());
    EXPECT_TRUE(rules->LowGravity());
    EXPECT_EQ(PhysicsWorld::Of(scene).gravity(), RoomOwnershipSync::LowGravityVector);

    // A change from elsewhere (the model) shows on the menu's toggle without firing it.
    rules->SetLocked(true);
    Step();
    EXPECT_TRUE(toggle("LockRoomToggle")->isOn());
    // Showing the change on the toggle must not write back to the rules, so the lock is still on a
    // frame later.
    EXPECT_TRUE(rules->Locked());
}

TEST_F(MenuPointerTest, AFingerPressesABoardButtonOnceOnRelease) {
    GameObject& settings = Element("MainPage/SettingsButton");
    const glm::vec3 forward = Session()->menuBoard->transform().forward();
    GameObject* finger = scene.CreateGameObject("Finger");
    auto* tip = finger->AddComponent<SphereCollider>();
    tip->SetRadius(0.01f);
    tip->SetIsTrigger(true);
    finger->transform().SetPosition(settings.transform().position() - forward * 0.5f);
    // A brick placed through the board touches no button.
    GameObject* brick = scene.CreateGameObject("Brick");
    // The box overlaps the button's centre and is larger than the finger, so its layer is what
    // keeps the button from reacting.
    brick->SetLayer(PlacedLegoLayer);
    brick->AddComponent<BoxCollider>()->SetSize(glm::vec3(0.2f));
    brick->transform().SetPosition(settings.transform().position());
    // A few frames, so that physics can report an overlap if there is one.
    Step(3);
    EXPECT_FALSE(settings.GetComponent<Button>()->pressedLook);
    EXPECT_FALSE(settings.GetComponent<TouchButton>()->isPressed());
    // Into the button's face, 2 cm before the board: pressed, no click yet.
    finger->transform().SetPosition(settings.transform().position() - forward * 0.02f);
    Step(3);
    // The brick is still in place, so the press and the release below also show that it does not
    // disturb the finger.
    EXPECT_TRUE(settings.GetComponent<Button>()->pressedLook);
    EXPECT_TRUE(Session()->mainPage->activeSelf());
    // Back to the starting distance of half a metre, clear of the button.
    finger->transform().SetPosition(settings.transform().position() - forward * 0.5f);
    Step(3);
    EXPECT_TRUE(Session()->settingsPage->activeSelf()) << "the click came with the release";
    EXPECT_FALSE(settings.GetComponent<Button>()->pressedLook);
}

TEST_F(MenusSceneTest, APipeDroppedOnTheMetalPlateClanks) {
    Join();
    GameObject* rack = scene.Find("MetalRack");
    ASSERT_NE(rack, nullptr);
    ASSERT_TRUE(rack->activeInHierarchy()) << "in the main area, shown in a room";
    // The pipe is found below the rack, and the sounds are later collected from the whole rack, so
    // the clank may come from any part of it.
    Transform* pipe = rack->transform().Find("MetalPipe");
    ASSERT_NE(pipe, nullptr);
    Step(30);  // the pipes settle on the plate without a sound worth hearing
    // Dropped from a metre: it meets the plate at about 4.4 m/s, which plays at about 0.55.
    pipe->SetPosition(pipe->position() + glm::vec3(0, 1.0f, 0));
    const AudioSource* heard = nullptr;
    // A fall of one metre takes about 0.45 s, or 33 frames, so 72 frames leave time to spare. The
    // loop ends with the first loud sound.
    for (int frame = 0; frame < 72 && !heard; ++frame) {
        Step();
        // The threshold of 0.3 passes over faint touches while pieces settle and lies well below
        // the 0.55 expected of the drop.
        for (CollisionSound* sound : rack->GetComponentsInChildren<CollisionSound>())
            if (sound->source->isPlaying() && sound->source->volume() > 0.3f)
                heard = sound->source.Get();
    }
    ASSERT_NE(heard, nullptr) << "no clank";
    EXPECT_NEAR(heard->volume(), 0.55f, 0.1f);
    EXPECT_TRUE(heard->spatial) << "heard from where it is";
    EXPECT_NE(heard->clip, nullptr);
}

TEST_F(MenuPointerTest, ThePlayerListsRowsStandOnTheBoardWhereThePointerReachesThem) {
    Session()->DisableAllMenus();
    Session()->playersMenu->SetActive(true);
    auto* players = Session()->playersMenu->GetComponent<PlayerMenuManager>();
    ASSERT_NE(players, nullptr);
    // Two rows as the list makes them for two players.
    PlayerListItem* first = players->playerEntryPrefab(*players->listParent);
    // The rows are made through the list's own factory, so no second player has to join the room
    // for this layout check.
    PlayerListItem* second = players->playerEntryPrefab(*players->listParent);
    const float back = Element("PlayersMenu/BackButton").transform().position().y;
    const float firstY = first->transform().position().y,
                secondY = second->transform().position().y;
    // Heights in the scene with y pointing up, so a lower row has a smaller value; the 0.1 keeps
    // the rows from overlapping the buttons or each other.
    EXPECT_LT(firstY, back - 0.1f) << "below the page's own buttons";
    EXPECT_LT(secondY, firstY - 0.1f) << "one row under the other";
    Transform& mic = second->micButton->transform();
    ASSERT_NE(mic.gameObject().GetComponent<UiRect>(), nullptr);
    ASSERT_NE(second->nameText->GetComponent<UiRect>(), nullptr);
    // The same aim as AimAt makes, worked out from the transform because the microphone button is
    // reached through its row and not by a path.
    aim->transform().SetPositionAndRotation(
        mic.position() - Session()->menuBoard->transform().forward() * 2.0f,
        math::LookRotation(Session()->menuBoard->transform().forward()));
    Step(3);
    EXPECT_TRUE(mic.gameObject().GetComponent<UIButtonEvents>()->hovered());
    // Only the row aimed at may react; a hover on the first one would mean that the rows lie over
    // each other.
    EXPECT_FALSE(first->micButton->GetComponent<UIButtonEvents>()->hovered());
}

}  // namespace
}  // namespace tessellon::testing
