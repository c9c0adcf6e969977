#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Camera;
class Transform;

// The comfort vignette: darkens the edges of a camera's view while the player is carried
// through the world, which eases motion sickness. It watches how fast `motionSource` (the rig's
// origin, which locomotion and turning move, not the tracked head) moves and turns, and after
// every frame's updates sets the camera's `vignetteStrength` to the larger of
//   velocityStrength        x where the speed lies between velocityMin and velocityMax (0..1)
//   angularVelocityStrength x where the turn rate lies between angularVelocityMin and Max
// clamped to 0..1. Disabled, it leaves the view clear (strength 0). Enabling it, and
// `ResetMotion`, start measuring afresh, so a teleport made while it was off never shows.
class ComfortVignette final : public Component {
public:
    Handle<Camera> targetCamera;
    Handle<Transform> motionSource;
    // Metres per second of the motion source.
    float velocityMin = 0.3f;
    float velocityMax = 2.0f;
    // Degrees per second.
    float angularVelocityMin = 15.0f;
    float angularVelocityMax = 120.0f;
    float velocityStrength = 0.0f;
    float angularVelocityStrength = 0.0f;

    // What the view is darkened by now (0 while disabled).
    float strength() const { return _strength; }
    // Measure from the source's current pose: what moved before does not count.
    void ResetMotion();

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    void Show(float strength);

    float _strength = 0.0f;
    bool _sampled = false;
    glm::vec3 _lastPosition{0.0f};
    glm::quat _lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace tessellon
