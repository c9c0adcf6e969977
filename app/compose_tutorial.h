#pragma once

namespace tessellon {

class AudioSource;
class RoomConnection;
class Scene;
class SessionManager;
class TutorialManager;
class LightManager;
class UserSettings;
struct Rig;

struct TutorialInputs {
    const Rig* rig = nullptr;
    RoomConnection* roomService = nullptr;
    SessionManager* session = nullptr;  // its tutorial environment, pointers, music, menu input
    AudioSource* ambientMusic = nullptr;
    UserSettings* settings = nullptr;
};

struct TutorialParts {
    TutorialManager* tutorial = nullptr;
    LightManager* lights = nullptr;
};

// The tutorial area (floor, the table the first bricks snap onto, the board with the eleven
// texts, the success sound) under the session's tutorial environment, far from the building;
// the tutorial manager (tagged "TutorialManager") with its references and the readers of the
// other parts' counters; the light manager (tagged "LightManager") over the main and the
// tutorial light; and the session's start-up hook. Run after the building, the session, the
// menus and the rendering are composed.
TutorialParts ComposeTutorial(Scene& scene, const TutorialInputs& inputs);

}  // namespace tessellon
