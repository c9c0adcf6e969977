#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class XRRig;

// Continuous turning with the right stick's horizontal axis: past the dead zone the rig turns
// about the head (its up axis through the camera) by value x turnSpeed degrees a second,
// right-handed sticks turning clockwise seen from above. A value that is not finite is 0.
class SmoothTurn final : public Component {
public:
    // Degrees a second at full deflection.
    float turnSpeed = 1.0f;
    float deadZone = 0.15f;
    Handle<XRRig> rig;

    void Update() override;
};

}  // namespace tessellon
