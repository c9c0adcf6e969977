#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class SmoothTurn;
class SnapTurnProvider;

// Chooses between smooth and snap turning and sets both speeds from the rotation settings.
// Works on the SnapTurnProvider and SmoothTurn on its own object (found when it wakes).
class RotationSettingHandler final : public Component {
public:
    // The least time between two snaps at rotation speed s (0..1): (1 - s) x 0.5 + 0.05 s.
    static float SnapIntervalFor(float rotationSpeed);
    // Smooth turning at full deflection, degrees a second: 60.909 s - 0.454545 + 90.909 s^2
    // (slightly backwards at 0, about 151 at 1, as the settings slider was tuned).
    static float SmoothTurnSpeedFor(float rotationSpeed);

    // Smooth on: SmoothTurn on and snap turning off; off: the reverse.
    void OnRotationSettingUpdated(bool smoothRotationEnabled);
    void OnRotationSpeedUpdated(float rotationSpeed);

    void Awake() override;

private:
    void FindTurners();

    Handle<SnapTurnProvider> _snapTurn;
    Handle<SmoothTurn> _smoothTurn;
};

}  // namespace tessellon
