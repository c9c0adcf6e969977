#pragma once

#include <string>

namespace tessellon {

class AudioSource;
class DownloadBricksOnLoad;
class RoomConnection;
class Scene;
class SessionManager;
class UserSettings;
struct Rig;

// The session manager (tagged "SessionManager") with its references to the rig, the room
// service, the settings and the sounds; the places it moves the player between; the music
// sources; the menu pointer and the loading canvas that hides once connected.
struct SessionParts {
    SessionManager* session = nullptr;
    AudioSource* ambientMusic = nullptr;
    AudioSource* musicPlayer = nullptr;
};

struct SessionInputs {
    const Rig* rig = nullptr;
    RoomConnection* roomService = nullptr;
    DownloadBricksOnLoad* download = nullptr;
    UserSettings* settings = nullptr;
    std::string communityLink;  // for the upstream error text; may be empty
};

SessionParts ComposeSession(Scene& scene, const SessionInputs& inputs);

}  // namespace tessellon
