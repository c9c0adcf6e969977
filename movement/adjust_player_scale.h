#pragma once

#include <array>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace tessellon {

class Camera;
class ChunkedRenderer;
class JoystickLocomotion;
class MovementVignette;
class RoomConnection;
class Transform;
class XRInteractorLineVisual;
class XRRig;

// The player's size, on the rig's root (the object moved to keep the head in place). The
// player-scale setting is a step 1..10; `SetScale` only stores its factor, and
// `ChangePlayerScale` applies it while connected to a room (on connecting, and when the
// in-game menu closes): `rigTransformToScale` takes the factor as its local scale with the head
// left where it was in the world, and everything whose feel depends on the size follows —
// movement speed, the head camera's near clipping distance, the menu lasers' width, the brick
// picker menu's size, the range of active connectors and the vignette's speed thresholds.
// Defaults (laser width, near clip) are recorded when the component starts, the picker menu's
// scale when it registers, and every application multiplies them.
class AdjustPlayerScale final : public Component {
public:
    static constexpr std::array<float, 10> SliderValueToScalePercentages = {
        0.15f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 3.0f, 5.0f};
    static constexpr int DefaultStep = 5;

    // The factor of a setting step; a step outside 1..10 (an older build, a hand-edited store)
    // is taken as the nearest step.
    static float GetScaleFromSliderValue(int sliderValue);

    Handle<RoomConnection> roomConnection;
    Handle<JoystickLocomotion> joystickLocomotion;
    Handle<Camera> headCamera;
    Handle<XRRig> xrRig;
    Handle<XRInteractorLineVisual> leftMenuLaser;
    Handle<XRInteractorLineVisual> rightMenuLaser;
    Handle<Transform> rigTransformToScale;
    Handle<ChunkedRenderer> chunkedRenderer;
    Handle<MovementVignette> movementVignette;

    // Fired with the factor after each application, for parts that size themselves with the
    // player.
    Event<float> scaleApplied;

    // The brick picker menu's root, scaled with the player from its local scale now. Takes the
    // scale last applied at once.
    void RegisterBrickPickerMenu(Transform& menu);
    Transform* brickPickerMenuTransform() const;

    void SetScale(int sliderValue);
    float GetScale() const { return _scale; }
    // The factor last applied (1 before the first application).
    float appliedScale() const { return _appliedScale; }
    void ChangePlayerScale();

    void Start() override;
    void OnDestroy() override;

private:
    void RecordDefaults();

    bool _defaultsRecorded = false;
    float _scale = 1.0f;
    float _appliedScale = 1.0f;
    float _defaultMenuLaserWidth = 0.02f;
    float _defaultNearClipPlane = 0.01f;
    glm::vec3 _defaultMenuScale{1.0f};
    Handle<Transform> _brickPickerMenuTransform;
    Handle<RoomConnection> _subscribedConnection;
    int _connectedToken = 0;
};

}  // namespace tessellon
