#pragma once

#include <unordered_map>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class Collider;

namespace avatars {
class Hand;
}

// A button pressed by pushing a finger into it (a sphere trigger on the pressable object): the
// deeper a hand's collider goes, the stronger that hand vibrates, and past
// `amountToPushToActivate` the button activates once with a short strong pulse, staying pressed
// until the collider leaves. Colliders of anything but a hand are ignored.
class HapticButton final : public Component {
public:
    static constexpr float ActivationFrequency = 1.0f;
    static constexpr float ActivationAmplitude = 1.0f;
    static constexpr float ActivationSeconds = 0.05f;

    float amountToPushToActivate = 0.5f;  // 0..1 of the radius
    Event<> activated;

    bool isPressed() const { return _isPressed; }
    float outerRadius() const { return _outerRadius; }

    void Awake() override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    avatars::Hand* HandOf(Collider& other);

    float _outerRadius = 0;
    bool _isPressed = false;
    SequenceHandle _activation;
    std::unordered_map<const Collider*, Handle<avatars::Hand>> _hands;
};

}  // namespace tessellon
