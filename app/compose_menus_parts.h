#pragma once

// The pieces of ComposeMenus, one file each; for app/compose_menus*.cpp only.

#include <string>

#include "platform/engine/game_object.h"

namespace tessellon {

class NameKeyboardManager;
class CreateKeyboardManager;
class ProfanityFilter;
class RecentRoomsManager;
class MusicPlayer;
class PCQualitySettings;
class Scene;
class SessionManager;

// Shows one page of the board and hides the rest.
void ShowBoardPage(const Handle<SessionManager>& session, const Handle<GameObject>& page);

// A keyboard's keys as buttons under the page: one per letter, digit and sign, "Space" and
// "Backspace"; each button is named "Key" followed by its key ("Keya", "Key7", "Key-").
void AddKeyboardKeys(Scene& scene, GameObject& page, class Keyboard& keyboard);

struct KeyboardPages {
    NameKeyboardManager* nickname = nullptr;
    CreateKeyboardManager* createRoom = nullptr;
};

// The nickname page and the create-room name page with their keyboards; the main page's
// create and join buttons; the join-by-code number pad.
KeyboardPages ComposeKeyboardPages(Scene& scene, SessionManager& session, ProfanityFilter& filter);

// The recent-rooms page with its 40 rows, paged four at a time, and the main page's button that
// opens it.
RecentRoomsManager* ComposeRecentRoomsPage(Scene& scene, SessionManager& session);

// The room menu with the room rules, the player list, the settings tab strip and the in-game
// page's buttons that open the first two.
void ComposeRoomPages(Scene& scene, SessionManager& session);

struct SettingsControlParts {
    MusicPlayer* music = nullptr;
    PCQualitySettings* quality = nullptr;
};

// The stepped sliders, switches and percentage labels of the settings pages (each writes its
// setting and shows the stored value whenever its page is shown), the music player with the
// soundtrack (TESSELLON_MUSIC names its resource path) and the quality and physics rate.
SettingsControlParts ComposeSettingsPages(Scene& scene, SessionManager& session);

// The metal things of the main area, which clank when they hit each other: a rack beside the
// building area and two loose pipes that a hand can take.
void ComposeMetalObjects(Scene& scene, SessionManager& session);

}  // namespace tessellon
