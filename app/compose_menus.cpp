/*
 * Fills the session's menu pages by running the composers in turn, gathers the components they
 * return in a MenuParts, then dresses the buttons and sets up the reporters. The session's pages
 * must be in place beforehand, because components and buttons are added straight to them. The
 * profanity filter comes before the keyboards that take it, and the button look comes after the
 * composers so that their buttons are found. Click callbacks hold handles and test them when they
 * run.
 */
#include "app/compose_menus.h"

#include "app/compose_menus_parts.h"
#include "app/scene_building.h"
#include "backend/analytics_controller.h"
#include "backend/backend_client_settings.h"
#include "backend/exception_manager.h"
#include "platform/engine/log.h"
#include "platform/ui/profanity_filter.h"
#include "platform/ui/widgets.h"
#include "session/export_manager.h"
#include "session/session_manager.h"
#include "session/ui_button_events.h"

namespace tessellon {

// An empty handle for either argument leaves the board as it is, so the page now showing stays up.
void ShowBoardPage(const Handle<SessionManager>& session, const Handle<GameObject>& page) {
    if (!session || !page) return;
    session->DisableAllMenus();
    if (GameObject* board = session->menuBoard.Get()) {
        // Hides the board's children directly, whether or not the session knows them as menus;
        // CreateRoomNamePage, for one, is made by the keyboards part and not taken from the
        // session.
        for (Transform* child : board->transform().children()) child->gameObject().SetActive(false);
    }
    // Has to come last: a page that is a child of the board was switched off by the loop above.
    page->SetActive(true);
}

namespace {

// A setting of the environment ("TESSELLON_NAME"), or the fallback.
std::string Setting(const char* name, const std::string& fallback) {
    return ProcessEnvironment(name).value_or(fallback);
}

ProfanityFilter* ComposeProfanityFilter(Scene& scene) {
    auto* filter = Make(scene, "ProfanityFilter")->AddComponent<ProfanityFilter>();
    if (const auto path = ProcessEnvironment("TESSELLON_PROFANITY_WORDS")) {
        // LoadFile hands back a message when it fails. The failure is logged and composing goes
        // on, so the caller gets a filter either way.
        if (const auto error = filter->LoadFile(*path)) {
            Log::Error("Keeping the built-in word list: " + *error);
        }
    }
    return filter;
}

ExportManager* ComposeExportPage(Scene& scene, SessionManager& session, const BackendHosts& hosts) {
    GameObject* page = session.exportRoomMenu.Get();
    Handle<SessionManager> handle(&session);
    auto* manager = page->AddComponent<ExportManager>();
    manager->sessionManager = &session;
    manager->websiteHost = hosts.websiteHost;
    manager->topText = MakeText(scene, "TopText", page);
    manager->bottomText = MakeText(scene, "BottomText", page);
    manager->urlText = MakeText(scene, "UrlText", page);
    manager->exportButton = MakeButton(scene, "ExportButton", page);
    manager->backButton = MakeButton(scene, "BackButton", page);
    manager->urlButton = MakeButton(scene, "UrlButton", page);
    manager->urlButton->gameObject().SetActive(false);
    // The callbacks outlive this function, so they keep a handle, which tests false once the
    // manager is gone.
    Handle<ExportManager> exporter(manager);
    manager->exportButton->onClick.Subscribe([exporter] {
        if (exporter) exporter->StartExport();
    });
    manager->urlButton->onClick.Subscribe([exporter] {
        if (exporter) exporter->URLClicked();
    });
    manager->backButton->onClick.Subscribe([handle] {
        if (handle) ShowBoardPage(handle, handle->inGameMain);
    });
    MakeButton(scene, "ExportRoomButton", session.inGameMain.Get())->onClick.Subscribe([handle] {
        if (handle) ShowBoardPage(handle, handle->exportRoomMenu);
    });
    return manager;
}

}  // namespace

MenuParts ComposeMenus(Scene& scene, SessionManager& session, const BackendHosts& hosts) {
    MenuParts parts;
    parts.exportPage = ComposeExportPage(scene, session, hosts);
    parts.profanityFilter = ComposeProfanityFilter(scene);
    const KeyboardPages keyboards = ComposeKeyboardPages(scene, session, *parts.profanityFilter);
    parts.nicknamePage = keyboards.nickname;
    parts.createRoomNamePage = keyboards.createRoom;
    parts.recentRooms = ComposeRecentRoomsPage(scene, session);
    ComposeRoomPages(scene, session);
    const SettingsControlParts settingsParts = ComposeSettingsPages(scene, session);
    ComposeMetalObjects(scene, session);
    parts.music = settingsParts.music;
    parts.quality = settingsParts.quality;

    // Every button of the board has the hover and selection look; a button's first text is the
    // one it colours.
    if (GameObject* board = session.menuBoard.Get()) {
        for (Button* button : board->GetComponentsInChildren<Button>(true)) {
            GameObject& object = button->gameObject();
            // The settings tabs already got their look, with its own label, in ComposeRoomPages; a
            // second one would compete for the same text. Player rows are built later, so they
            // bring their own.
            if (object.GetComponent<UIButtonEvents>()) continue;
            auto* look = object.AddComponent<UIButtonEvents>();
            // A recent-rooms row holds Code, Name and Bricks in that order, so its code is the
            // text that gets coloured.
            look->text = object.GetComponentInChildren<Text>(true);
        }
    }

    GameObject* reports = Make(scene, "Reports");
    parts.analytics = reports->AddComponent<AnalyticsController>();
    parts.analytics->hosts = hosts;
    // The backend service checks the token with the same two settings.
    parts.analytics->secret.prefix =
        Setting("TESSELLON_PING_TOKEN_PREFIX", parts.analytics->secret.prefix);
    parts.analytics->secret.separator =
        Setting("TESSELLON_PING_TOKEN_SEPARATOR", parts.analytics->secret.separator);
    Handle<SessionManager> handle(&session);
    // Functions, not values, so that the session is asked at the time of use. Without a session
    // they answer not connected and an empty room code.
    parts.analytics->connected = [handle] { return handle && handle->Connected(); };
    parts.analytics->roomCode = [handle] { return handle ? handle->GetRoomName() : std::string(); };
    parts.exceptions = reports->AddComponent<ExceptionManager>();
    return parts;
}

}  // namespace tessellon
