#pragma once

namespace tessellon {

class AnalyticsController;
class CreateKeyboardManager;
class NameKeyboardManager;
class ProfanityFilter;
class RecentRoomsManager;
class MusicPlayer;
class PCQualitySettings;
class ExceptionManager;
class ExportManager;
class Scene;
class SessionManager;
struct BackendHosts;

struct MenuParts {
    ExportManager* exportPage = nullptr;
    AnalyticsController* analytics = nullptr;
    ExceptionManager* exceptions = nullptr;
    ProfanityFilter* profanityFilter = nullptr;
    NameKeyboardManager* nicknamePage = nullptr;
    CreateKeyboardManager* createRoomNamePage = nullptr;
    RecentRoomsManager* recentRooms = nullptr;
    MusicPlayer* music = nullptr;
    PCQualitySettings* quality = nullptr;
};

// The menu board's pages beyond the session's own: the export page (opened from the in-game
// page), the nickname and create-room keyboards with the profanity filter, the join-by-code
// number pad, the recent rooms and the main page's buttons; and the unseen reporters: the analytics
// ping and the error reports.
//
// The settings pages' stepped sliders and switches, the music player and the quality choice.
//
// Settings from the environment: TESSELLON_MUSIC (the soundtrack's resource path),
// TESSELLON_PROFANITY_WORDS (a word list file replacing the built-in one),
// TESSELLON_PING_TOKEN_PREFIX and TESSELLON_PING_TOKEN_SEPARATOR (as the backend service has them).
MenuParts ComposeMenus(Scene& scene, SessionManager& session, const BackendHosts& hosts);

}  // namespace tessellon
