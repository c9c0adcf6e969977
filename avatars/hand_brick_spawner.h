#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/input/input.h"

namespace tessellon {

class BrickHover;
class GameObject;
class HapticsService;
class QuickInteractor;
class RoomConnection;
class SessionManager;
class Transform;
class XRDirectInteractor;

// A hand's two favourite bricks, on its face buttons (lower, then upper): holding a button for
// 30 frames or more while the hand points at a brick (or a picker tile) stores that brick's type
// and colour on it, with a short pulse; a press of 1 to 29 frames makes a new held brick of the
// stored type and colour at the hand. Neither happens while the hand holds something or the
// in-game menu is up. Works only in a room.
class HandBrickSpawner final : public Component {
public:
    static constexpr int LongPressFrames = 30;
    static constexpr float StoredPulseFrequency = 0.5f;
    static constexpr float StoredPulseAmplitude = 0.5f;
    static constexpr float StoredPulseSeconds = 0.1f;

    struct ButtonDownInfo {
        std::int32_t _buttonDownAt = 0;
        std::string SavedPrefabName;
        std::int32_t SavedColor = 0;
        bool ButtonHoldCallbackCalled = false;

        bool ButtonDown() const { return _buttonDownAt != 0; }
        std::int32_t FramesDownFor(std::int64_t frame) const {
            return ButtonDown() ? static_cast<std::int32_t>(frame - _buttonDownAt) : 0;
        }
    };

    bool leftHand = false;
    Handle<Transform> spawnLocation;
    Handle<SessionManager> sessionManager;
    Handle<RoomConnection> roomConnection;
    // The hand's grab and quick interactors and brick hover.
    Handle<XRDirectInteractor> _interactor;
    Handle<QuickInteractor> _quickInteractor;
    Handle<BrickHover> _brickHover;
    // The desktop's left mouse button as the right hand's upper face button, for playing
    // without a headset.
    bool mouseCountsAsUpperButton = true;
    // Favourites stored on this hand so far (the tutorial counts them).
    int spawnerSetIndex = 0;

    const ButtonDownInfo& Info(ControllerButton button) const;
    const std::array<ControllerButton, 2>& buttons() const { return _buttons; }

    void Update() override;

private:
    bool Held(const Input& input, ControllerButton button) const;
    bool Busy() const;
    void CheckButtonDown(const Input& input, ControllerButton button);
    void HandleButtonHold(ControllerButton button);
    // The new brick, or null.
    GameObject* HandleButtonPress(ControllerButton button);

    std::map<ControllerButton, ButtonDownInfo> _infoForButtons;
    std::array<ControllerButton, 2> _buttons{ControllerButton::LowerButton,
                                             ControllerButton::UpperButton};
    Handle<HapticsService> _hapticsManager;
};

}  // namespace tessellon
