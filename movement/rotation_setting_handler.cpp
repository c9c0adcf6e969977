/*
 * Passes the rotation settings on to the two turners of its object. Speed goes to both whichever
 * is on, so changing the mode needs no new speed update.
 */
#include "movement/rotation_setting_handler.h"

#include <algorithm>
#include <cmath>

#include "movement/smooth_turn.h"
#include "platform/engine/game_object.h"
#include "platform/xr/snap_turn_provider.h"

namespace tessellon {

// Speed 0 gives 0.55 s, 0.5 gives 0.3 s and 1 gives 0.05 s; the added 0.05 keeps the interval
// above zero throughout the range.
float RotationSettingHandler::SnapIntervalFor(float rotationSpeed) {
    return (1.0f - rotationSpeed) * 0.5f + 0.05f;
}

// The square term makes the upper half steeper: 0.5 gives about 52.7 degrees a second.
float RotationSettingHandler::SmoothTurnSpeedFor(float rotationSpeed) {
    return 60.909f * rotationSpeed - 0.454545f + 90.909f * rotationSpeed * rotationSpeed;
}

void RotationSettingHandler::Awake() {
    FindTurners();
}

void RotationSettingHandler::FindTurners() {
    // Repeated on every setting update, since one may arrive before Awake; a turner already found
    // is kept.
    if (!_snapTurn) _snapTurn = GetComponent<SnapTurnProvider>();
    if (!_smoothTurn) _smoothTurn = GetComponent<SmoothTurn>();
}

void RotationSettingHandler::OnRotationSettingUpdated(bool smoothRotationEnabled) {
    FindTurners();
    if (SmoothTurn* smooth = _smoothTurn.Get()) smooth->SetEnabled(smoothRotationEnabled);
    if (SnapTurnProvider* snap = _snapTurn.Get()) snap->SetEnabled(!smoothRotationEnabled);
}

void RotationSettingHandler::OnRotationSpeedUpdated(float rotationSpeed) {
    FindTurners();
    // The settings store fires the value as passed, but stores it within 0..1: turn as the
    // stored value will after the next start-up.
    rotationSpeed = std::isfinite(rotationSpeed) ? std::clamp(rotationSpeed, 0.0f, 1.0f) : 0.0f;
    if (SnapTurnProvider* snap = _snapTurn.Get())
        snap->debounceTime = SnapIntervalFor(rotationSpeed);
    if (SmoothTurn* smooth = _smoothTurn.Get())
        smooth->turnSpeed = SmoothTurnSpeedFor(rotationSpeed);
}

}  // namespace tessellon
