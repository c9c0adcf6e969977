#include "app/compose_menu_board.h"

#include "app/scene_building.h"
#include "platform/ui/widgets.h"
#include "session/loading_screen.h"
#include "session/menu_companions.h"
#include "session/session_manager.h"
#include "world/brick_store.h"

namespace tessellon {
namespace {

// Back to the main page from a page that ended in an error.
void ShowMainPage(const Handle<SessionManager>& session) {
    if (!session) return;
    session->DisableAllMenus();
    if (session->mainPage) session->mainPage->SetActive(true);
}

void ComposePages(Scene& scene, SessionManager& session, GameObject* board) {
    auto page = [&](const char* name) { return MakePage(scene, name, board); };
    session.mainPage = page("MainPage");
    session.joinByCodePage = page("JoinByCodePage");
    session.settingsPage = page("SettingsPage");
    session.inGameMain = page("InGameMain");
    session.audioSettingsPage = page("AudioSettingsPage");
    session.controlsSettingsPage = page("ControlsSettingsPage");
    session.miscSettingsPage = page("MiscSettingsPage");
    session.loadingPage = page("LoadingPage");
    session.roomMenuPage = page("RoomMenuPage");
    session.enterNamePage = page("EnterNamePage");
    session.joinMenuPage = page("JoinMenuPage");
    session.joinRecentPage = page("JoinRecentPage");
    session.playersMenu = page("PlayersMenu");
    session.findFriendsMenu = page("FindFriendsMenu");
    session.avatarEditorMenu = page("AvatarEditorMenu");
    session.exportRoomMenu = page("ExportRoomMenu");
    session.errorMenu = page("ErrorMenu");
}

// The main page's two panels (its buttons, and the options behind them), joining by code, the
// loading page, the room menu and the error page.
void ComposeJoinAndRoomPages(Scene& scene, SessionManager& session, BrickStore* store) {
    Handle<SessionManager> handle(&session);
    auto* menuReset = session.mainPage->AddComponent<InitializeNewMenu>();
    menuReset->mainMenu = Make(scene, "MainMenu", session.mainPage.Get());
    menuReset->optionsMenu = Make(scene, "OptionsMenu", session.mainPage.Get());

    session.menuRoomCode =
        MakeText(scene, "RoomCodeText", session.joinByCodePage.Get(), "Enter a room code");
    session.joiningStatusText = MakeText(scene, "StatusText", session.loadingPage.Get());
    Button* joiningBack = MakeButton(scene, "BackButton", session.loadingPage.Get());
    joiningBack->gameObject().SetActive(false);
    joiningBack->onClick.Subscribe([handle] { ShowMainPage(handle); });
    session.joiningBackButton = &joiningBack->gameObject();

    session.menuRoomCodeDisplay = MakeText(scene, "RoomCodeDisplay", session.roomMenuPage.Get());
    Text* count = MakeText(scene, "BrickCountText", session.roomMenuPage.Get(), "0");
    if (store) store->brickCountText = count;
    session.roomNameLabel = MakeText(scene, "RoomNameLabel", session.roomMenuPage.Get());
    MakeButton(scene, "LeaveButton", session.roomMenuPage.Get())->onClick.Subscribe([handle] {
        if (handle) handle->BackToMenuWrapper();
    });

    GameObject* errorMenu = session.errorMenu.Get();
    MakeText(scene, "ErrorText", errorMenu,
             "Something went wrong and you were brought back to the menu.");
    session.errorReasonText = MakeText(scene, "ErrorReasonText", errorMenu);
    MakeButton(scene, "CloseButton", errorMenu)
        ->onClick.Subscribe([handle, errorPage = Handle<GameObject>(errorMenu)] {
            if (errorPage) errorPage->SetActive(false);
            if (handle && handle->mainPage) handle->mainPage->SetActive(true);
        });

    MakeButton(scene, "SettingsButton", session.mainPage.Get())->onClick.Subscribe([handle] {
        if (!handle) return;
        handle->UpdateSettingsUI();
        handle->DisableAllMenus();
        if (handle->settingsPage) handle->settingsPage->SetActive(true);
    });
}

// Creating a room: the create sequence's page, and the page that shows the new code.
void ComposeCreateRoomPages(Scene& scene, SessionManager& session, GameObject* board) {
    GameObject* createRoomPage = MakePage(scene, "CreateRoomPage", board);
    GameObject* roomCodePage = MakePage(scene, "RoomCodePage", board);
    auto* loadingScreen = createRoomPage->AddComponent<LoadingScreen>();
    auto* roomCodeScreen = roomCodePage->AddComponent<RoomCodeScreen>();
    loadingScreen->sessionManager = &session;
    loadingScreen->loadingText = MakeText(scene, "CreateStatusText", createRoomPage);
    Button* createBack = MakeButton(scene, "BackButton", createRoomPage);
    createBack->gameObject().SetActive(false);
    // Shown after a failed creation: back to the main page.
    createBack->onClick.Subscribe(
        [handle = Handle<SessionManager>(&session), page = Handle<GameObject>(createRoomPage)] {
            if (page) page->SetActive(false);
            ShowMainPage(handle);
        });
    loadingScreen->backButton = &createBack->gameObject();
    loadingScreen->roomCodeScreen = roomCodeScreen;
    roomCodeScreen->text = MakeText(scene, "RoomCodeScreenText", roomCodePage);
    roomCodeScreen->sessionManager = &session;
    roomCodeScreen->loadingScreen = session.loadingPage;
    MakeButton(scene, "JoinButton", roomCodePage)
        ->onClick.Subscribe([screen = Handle<RoomCodeScreen>(roomCodeScreen)] {
            if (screen) screen->JoinRoom();
        });
}

}  // namespace

void ComposeMenuBoard(Scene& scene, SessionManager& session, BrickStore* store) {
    GameObject* board = MakeAt(scene, "MenuBoard", {0, 1.6f, 0});
    session.menuBoard = board;
    ComposePages(scene, session, board);
    ComposeJoinAndRoomPages(scene, session, store);
    ComposeCreateRoomPages(scene, session, board);
}

}  // namespace tessellon
