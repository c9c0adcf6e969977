#pragma once

#include <functional>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class ComfortVignette;

// The settings side of the comfort vignette. The effect starts switched off; a strength above 0
// (the vignette-strength setting, 0..1) switches it on with a velocity strength of s + 0.6 and an
// angular-velocity strength of s + 0.4, and 0 switches it off. The effect's speed thresholds
// as set in the scene are recorded when this starts and multiplied by the player scale, so
// that a larger player needs proportionally more speed to see it.
class MovementVignette final : public Component {
public:
    Handle<ComfortVignette> tunnelling;

    void VignetteStrengthUpdated(float strength);
    void SetPlayerScale(float scale);
    // Runs `action` (a teleport of the player) with the effect off, then switches it back to
    // what the setting says, measuring motion afresh so that the jump never shows.
    void WithVignetteDisabled(const std::function<void()>& action);

    bool vignetteEnabled() const { return _vignetteEnabled; }

    void Start() override;

private:
    void RecordThresholds();
    void SwitchEffect(bool on);

    bool _vignetteEnabled = false;
    bool _recorded = false;
    float _originalVelocityMin = 0.0f;
    float _originalVelocityMax = 0.0f;
};

}  // namespace tessellon
