#include "app/compose_menus.h"

#include "app/scene_building.h"
#include "backend/analytics_controller.h"
#include "backend/exception_manager.h"
#include "platform/ui/widgets.h"
#include "session/export_manager.h"
#include "session/session_manager.h"

namespace tessellon {
namespace {

// Shows one page of the board and hides the rest.
void ShowPage(const Handle<SessionManager>& session, const Handle<GameObject>& page) {
    if (!session || !page) return;
    session->DisableAllMenus();
    page->SetActive(true);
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
    Handle<ExportManager> exporter(manager);
    manager->exportButton->onClick.Subscribe([exporter] {
        if (exporter) exporter->StartExport();
    });
    manager->urlButton->onClick.Subscribe([exporter] {
        if (exporter) exporter->URLClicked();
    });
    manager->backButton->onClick.Subscribe([handle] {
        if (handle) ShowPage(handle, handle->inGameMain);
    });
    MakeButton(scene, "ExportRoomButton", session.inGameMain.Get())->onClick.Subscribe([handle] {
        if (handle) ShowPage(handle, handle->exportRoomMenu);
    });
    return manager;
}

}  // namespace

MenuParts ComposeMenus(Scene& scene, SessionManager& session, const BackendHosts& hosts) {
    MenuParts parts;
    parts.exportPage = ComposeExportPage(scene, session, hosts);

    GameObject* reports = Make(scene, "Reports");
    parts.analytics = reports->AddComponent<AnalyticsController>();
    parts.analytics->hosts = hosts;
    Handle<SessionManager> handle(&session);
    parts.analytics->connected = [handle] { return handle && handle->Connected(); };
    parts.analytics->roomCode = [handle] { return handle ? handle->GetRoomName() : std::string(); };
    parts.exceptions = reports->AddComponent<ExceptionManager>();
    return parts;
}

}  // namespace tessellon
