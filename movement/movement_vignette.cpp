/*
 * Applies the vignette setting and the player scale to the effect. The enabled flag holds what the
 * setting asks for, so a temporary switch-off can be undone from it, and thresholds are always
 * computed from the recorded originals.
 */
#include "movement/movement_vignette.h"

#include <cmath>

#include "platform/render/comfort_vignette.h"

namespace tessellon {

void MovementVignette::Start() {
    RecordThresholds();
    SwitchEffect(_vignetteEnabled);
}

void MovementVignette::RecordThresholds() {
    ComfortVignette* effect = tunnelling.Get();
    // The flag is set only once an effect was found, so a call without one is retried later.
    if (_recorded || !effect) return;
    _originalVelocityMin = effect->velocityMin;
    _originalVelocityMax = effect->velocityMax;
    _recorded = true;
}

void MovementVignette::SwitchEffect(bool on) {
    if (ComfortVignette* effect = tunnelling.Get()) effect->SetEnabled(on);
}

void MovementVignette::VignetteStrengthUpdated(float strength) {
    if (!std::isfinite(strength)) strength = 0.0f;
    ComfortVignette* effect = tunnelling.Get();
    if (effect) {
        // Zero is kept exact instead of receiving the offset; a strength of 0.5 gives 0.9 here and
        // 1.1 below.
        effect->angularVelocityStrength = strength == 0.0f ? 0.0f : strength + 0.4f;
        effect->velocityStrength = strength == 0.0f ? 0.0f : strength + 0.6f;
    }
    _vignetteEnabled = strength > 0.0f;
    SwitchEffect(_vignetteEnabled);
}

void MovementVignette::SetPlayerScale(float scale) {
    // The settings fire before this starts: the thresholds are the scene's until then.
    RecordThresholds();
    if (ComfortVignette* effect = tunnelling.Get(); effect && _recorded) {
        effect->velocityMin = _originalVelocityMin * scale;
        effect->velocityMax = _originalVelocityMax * scale;
    }
}

void MovementVignette::WithVignetteDisabled(const std::function<void()>& action) {
    SwitchEffect(false);
    // Restored even when the action throws: a failed teleport must not leave comfort off.
    struct Restore {
        MovementVignette& self;
        // The flag is read when the action ends, not copied beforehand, so a strength changed by
        // the action itself is respected.
        ~Restore() { self.SwitchEffect(self._vignetteEnabled); }
    } restore{*this};
    if (action) action();
}

}  // namespace tessellon
