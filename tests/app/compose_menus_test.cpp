// The menu board's export page and reporters in the whole game scene, against a scripted
// backend and a real room service in this process.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/game_scene.h"
#include "backend/analytics_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/ui/system_browser.h"
#include "platform/ui/widgets.h"
#include "services/rooms/room_server_thread.h"
#include "session/export_manager.h"
#include "session/loading_error.h"
#include "session/session_manager.h"
#include "tests/platform/http/scripted_http_server.h"

namespace tessellon::testing {
namespace {

constexpr float FrameTime = 1.0f / 72.0f;

RoomServerSettings LoopbackRooms() {
    RoomServerSettings s;
    s.port = 0;
    return s;
}

class MenusSceneTest : public ::testing::Test {
protected:
    MenusSceneTest() : rooms(LoopbackRooms()) {
        Log::SetConsoleEnabled(getenv("TESSELLON_TEST_LOG") != nullptr);
        LoadingError::ClearError();
        LoadingError::IntentionalDisconnect = false;
        store.SetInt("tutorial_played", 1);
        store.SetString("nickname", "Tester");
        backend.Answer("/versionsupported", ScriptedAnswer::Text(R"({"supported":true})"));
        backend.Answer("/room-info", ScriptedAnswer::Text(R"({"name":"my room"})"));
        backend.Answer("/fetch-bricks",
                       ScriptedAnswer::Text(R"({"bricks":[],"ownerShortIdPrefix":"abcdefgh"})"));
        backend.Answer("/report-exception", ScriptedAnswer::Text(""));
        backend.Answer("/api/rooms/ping", ScriptedAnswer::Text("", 204));
        context.settingsStore = &store;
        context.hosts.functionsHost = context.hosts.regionHost = context.hosts.websiteHost =
            backend.url();
        context.rooms = {"127.0.0.1", static_cast<std::uint16_t>(rooms.Port())};
        PrepareGameResources(scene, context);
        scene.SetComposition([this](Scene& s) { ComposeGameScene(s, context); });
        scene.Compose();
        StepUntil([this] { return Session() && Session()->menuReady(); });
    }
    ~MenusSceneTest() override { Log::SetConsoleEnabled(true); }

    SessionManager* Session() const { return scene.FindObjectOfType<SessionManager>(true); }
    Input& input() { return *scene.GetSystem<Input>(); }
    ExportManager* ExportPage() const { return scene.FindObjectOfType<ExportManager>(true); }
    void Join(const std::string& code = "123456") {
        Session()->JoinRoomWrapper(code);
        ASSERT_TRUE(
            StepUntil([this] { return Session()->Connected() && !Session()->Loading(); }, 72 * 20));
    }
    // The in-game page's export button, as a pointer presses it.
    void OpenExportPage() {
        if (!Session()->InGameMenuUp()) {
            input().SetKey(Key::M, true);
            Step();
            input().SetKey(Key::M, false);
            Step();
            ASSERT_TRUE(Session()->InGameMenuUp());
        }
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
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            scene.Frame(FrameTime);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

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
        OpenExportPage();
        ExportManager* page = ExportPage();
        EXPECT_EQ(page->topText->text(), ExportManager::InitialTopText);
        EXPECT_EQ(page->bottomText->text(), ExportManager::InitialBottomText);
        EXPECT_FALSE(page->urlButton->gameObject().activeSelf());

        const size_t before = backend.ReceivedCount("/begin-export");
        page->exportButton->Click();
        EXPECT_EQ(page->topText->text(), ExportManager::StartingText);
        EXPECT_EQ(page->bottomText->text(), "");
        EXPECT_FALSE(page->exportButton->interactable);
        page->exportButton->Click();  // ignored while the first runs
        ASSERT_TRUE(StepUntil([page] { return !page->exporting(); }));
        ASSERT_EQ(backend.ReceivedCount("/begin-export"), before + 1);
        EXPECT_EQ(backend.Received("/begin-export").back().Field("room"), "123456")
            << "the bare room code";

        EXPECT_EQ(page->topText->text(), c.top);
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
    ASSERT_FALSE(ExportPage()->exportButton->interactable);
    OpenExportPage();
    EXPECT_TRUE(ExportPage()->exportButton->interactable);
    EXPECT_EQ(ExportPage()->topText->text(), ExportManager::InitialTopText);
    EXPECT_EQ(ExportPage()->urlText->text(), "");
    EXPECT_FALSE(ExportPage()->urlButton->gameObject().activeSelf());
}

TEST_F(MenusSceneTest, TheComposedPingGoesOutOnlyOnceInARoom) {
    Step(72);
    EXPECT_EQ(backend.ReceivedCount("/api/rooms/ping"), 0u) << "no ping from the main menu";
    Join();
    ASSERT_TRUE(StepUntil([this] { return backend.ReceivedCount("/api/rooms/ping") >= 1; }));
    const auto ping = backend.Received("/api/rooms/ping").at(0);
    ASSERT_EQ(ping.queryFields.size(), 4u);
    EXPECT_EQ(ping.queryFields[1], (std::pair<std::string, std::string>{"room_code", "123456"}));
}

TEST(SystemBrowserTest, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.test/exports/123456", true},
        {"http://127.0.0.1:8420/exports/123456", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"http://x/ --new-window", false},
        {"", false},
    };
    LogCapture log;
    Log::SetConsoleEnabled(false);
    for (const Case& c : cases) {
        EXPECT_EQ(SystemBrowser::Open(c.url), c.opened) << c.url;
        if (c.opened) EXPECT_EQ(SystemBrowser::LastOpened(), c.url);
    }
    Log::SetConsoleEnabled(true);
    EXPECT_EQ(log.Count(LogLevel::Error, "not http(s)"), 5);
}

}  // namespace
}  // namespace tessellon::testing
