#pragma once

namespace tessellon {

class AdjustPlayerScale;
class ComfortVignette;
class JoystickLocomotion;
class KeepPlayerOutOfWalls;
class MovementVignette;
class RoomConnection;
class RotationSettingHandler;
class Scene;
class SessionManager;
class SmoothTurn;
class UserSettings;
struct Rig;

// The physics layer of the head's guard sphere: it meets placed bricks only.
inline constexpr int HeadGuardLayer = 21;

struct MovementParts {
    JoystickLocomotion* locomotion = nullptr;
    SmoothTurn* smoothTurn = nullptr;
    RotationSettingHandler* rotationSettings = nullptr;
    KeepPlayerOutOfWalls* keepPlayerOutOfWalls = nullptr;
    ComfortVignette* vignetteEffect = nullptr;
    MovementVignette* movementVignette = nullptr;
    // The brick picker registers its menu here (RegisterBrickPickerMenu) to grow with the player.
    AdjustPlayerScale* playerScale = nullptr;
};

struct MovementInputs {
    const Rig* rig = nullptr;
    RoomConnection* connection = nullptr;
    SessionManager* session = nullptr;
    UserSettings* settings = nullptr;
};

// Stick locomotion and the player scale on the rig's root, smooth turning and the turn settings
// beside the snap-turn provider, the head's guard against bricks (told by the room rules), the
// comfort vignette on the head camera; wired to the settings and handed to the session. Run
// after the building toolkit and the rendering are composed (it takes the rig, the snap-turn
// provider, the menu lasers, the head camera, the chunked renderer and the room rules from them).
MovementParts ComposeMovement(Scene& scene, const MovementInputs& inputs);

}  // namespace tessellon
