#pragma once

namespace tessellon {

class AnalyticsController;
class ExceptionManager;
class ExportManager;
class Scene;
class SessionManager;
struct BackendHosts;

struct MenuParts {
    ExportManager* exportPage = nullptr;
    AnalyticsController* analytics = nullptr;
    ExceptionManager* exceptions = nullptr;
};

// The menu board's pages beyond the session's own: the export page (opened from the in-game
// page), and the unseen reporters: the analytics ping and the error reports.
MenuParts ComposeMenus(Scene& scene, SessionManager& session, const BackendHosts& hosts);

}  // namespace tessellon
