/*
 * Turns the depth of a hand's collider inside a sphere trigger into vibration and a single
 * activation. Awake measures the sphere, OnTriggerStay grades the push, and OnTriggerExit stops
 * the vibration and arms the button again. The pressed flag belongs to the button, not to a
 * collider.
 */
#include "avatars/haptic_button.h"

#include <glm/geometric.hpp>

#include "avatars/hand.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/physics/sphere_collider.h"
#include "snapping/haptics_manager.h"

namespace tessellon {

void HapticButton::Awake() {
    // Without a sphere collider the radius stays 0, and OnTriggerStay then does nothing, which
    // also keeps it from dividing by 0.
    if (const auto* sphere = GetComponent<SphereCollider>()) {
        _outerRadius = sphere->radius() * glm::length(transform().lossyScale());
    }
}

avatars::Hand* HapticButton::HandOf(Collider& other) {
    auto found = _hands.find(&other);
    // Colliders without a hand are remembered too, as empty handles, so the parents are searched
    // once per visit and not on every stay.
    if (found == _hands.end()) {
        found =
            _hands.emplace(&other, other.gameObject().GetComponentInParent<avatars::Hand>()).first;
    }
    return found->second.Get();
}

void HapticButton::OnTriggerStay(Collider& other) {
    const avatars::Hand* hand = HandOf(other);
    if (!hand || _isPressed || _activation.IsRunning() || _outerRadius <= 0) return;
    HapticsManager* haptics = HapticsManager::GetInstance();
    const bool left = hand->leftHand;
    const float distance =
        glm::distance(transform().position(), other.gameObject().transform().position());
    // 0 at the radius, 1 at the centre. With a radius of 0.04, a distance of 0.03 gives 0.25 and a
    // light vibration; 0.01 gives 0.75, past the default threshold of 0.5.
    const float push = 1.0f - distance / _outerRadius;
    if (push < 0) {
        if (haptics) haptics->EndHaptics(!left, left);
    } else if (push > amountToPushToActivate) {
        _isPressed = true;
        Log::Info("ACTIVATION!");
        if (haptics) {
            _activation = StartSequence(haptics->PlayHapticsIEnum(
                ActivationFrequency, ActivationAmplitude, ActivationSeconds, !left, left));
        }
        activated.Fire();
    } else if (haptics) {
        haptics->StartHaptics(push / 3.0f, push / 3.0f, !left, left);
    }
}

void HapticButton::OnTriggerExit(Collider& other) {
    // The lookup must come before the erase, because HandOf would put the entry back.
    const avatars::Hand* hand = HandOf(other);
    _hands.erase(&other);
    if (!hand) return;
    _isPressed = false;
    // A running activation pulse is left to finish instead of being cut off by the exit.
    if (_activation.IsRunning()) return;
    const bool left = hand->leftHand;
    if (HapticsManager* haptics = HapticsManager::GetInstance()) haptics->EndHaptics(!left, left);
}

}  // namespace tessellon
