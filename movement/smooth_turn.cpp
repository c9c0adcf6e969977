/*
 * Turns the rig about the head while the right stick is held sideways.
 */
#include "movement/smooth_turn.h"

#include <cmath>

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/xr/xr_rig.h"

namespace tessellon {

void SmoothTurn::Update() {
    const Input* input = scene().GetSystem<Input>();
    XRRig* target = rig.Get();
    if (!input || !target) return;
    const float value = input->Controller(Hand::Right).thumbstick.x;
    if (!std::isfinite(value) || std::fabs(value) <= deadZone) return;
    // The dead zone is not subtracted: just past 0.15, turning starts at about 15% of `turnSpeed`.
    target->RotateAroundCameraUsingOriginUp(time().deltaTime * value * turnSpeed);
}

}  // namespace tessellon
