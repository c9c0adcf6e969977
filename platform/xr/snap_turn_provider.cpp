/*
 * Turns a thumbstick push into a rig turn, at once after the stick was centred and then at the
 * debounce interval.
 */
#include "platform/xr/snap_turn_provider.h"

#include <cmath>

#include "platform/engine/scene.h"
#include "platform/xr/xr_rig.h"

namespace tessellon {

void SnapTurnProvider::Update() {
    const Input* input = scene().GetSystem<Input>();
    XRRig* target = rig.Get();
    if (!input || !target) return;
    const glm::vec2 stick = input->Controller(hand).thumbstick;
    float angle = 0.0f;
    // Sideways wins a tie: a stick at (0.8, -0.8) turns right, not around.
    if (enableTurnLeftRight && std::fabs(stick.x) > deadZone &&
        std::fabs(stick.x) >= std::fabs(stick.y)) {
        angle = stick.x > 0.0f ? turnAmount : -turnAmount;
    } else if (enableTurnAround && stick.y < -deadZone) {
        angle = 180.0f;
    }
    if (angle == 0.0f) {
        _centred = true;
        return;
    }
    const double now = time().time;
    // Swinging the stick straight from left to right also waits, as it never counted as centred.
    if (!_centred && now - _lastTurn < debounceTime) return;
    _centred = false;
    _lastTurn = now;
    target->RotateAroundCameraUsingOriginUp(angle);
    ++_turnCount;
    turned.Fire(angle);
}

}  // namespace tessellon
