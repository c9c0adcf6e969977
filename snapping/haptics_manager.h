#pragma once

#include "platform/engine/sequence.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

class Input;

// Controller vibration for the whole scene, on the object tagged "HapticsManager". Every
// request goes to the input system, which plays it on a headset's controllers and records it
// (the desktop shows it, tests and the console read it).
class HapticsManager final : public HapticsService {
public:
    // The scene's haptics manager, or null.
    static HapticsManager* GetInstance();

    // A pulse of the chosen controllers for `duration` seconds. Pulses do not know of each
    // other: the first to end stills the controller.
    void PlayHaptics(float frequency, float amplitude, float duration, bool rightHand,
                     bool leftHand) override;
    // The same pulse as a sequence for the caller to run (it ends when the pulse does).
    Sequence PlayHapticsIEnum(float frequency, float amplitude, float duration, bool rightHand,
                              bool leftHand);
    // Vibration that lasts until EndHaptics.
    void StartHaptics(float frequency, float amplitude, bool rightHand, bool leftHand);
    void EndHaptics(bool rightHand, bool leftHand);

private:
    Input* input() const;
};

}  // namespace tessellon
