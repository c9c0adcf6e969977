/*
 * Turns trigger contacts into point locks on the Hand above the collider, one lock per entry and
 * one release per exit; other colliders are ignored.
 */
#include "avatars/force_hand_point.h"

#include "avatars/hand.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

namespace tessellon {

void ForceHandPoint::OnTriggerEnter(Collider& other) {
    if (auto* hand = other.gameObject().GetComponentInParent<avatars::Hand>())
        hand->SetPointLock(true);
}

void ForceHandPoint::OnTriggerExit(Collider& other) {
    if (auto* hand = other.gameObject().GetComponentInParent<avatars::Hand>()) {
        hand->SetPointLock(false);
    }
}

}  // namespace tessellon
