/*
 * At start, switches off the assigned finger collider unless avatar_look::IsOwnedLocally finds the
 * object belongs to this client.
 */
#include "avatars/enable_finger_collider_for_self.h"

#include "avatars/avatar_look.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

namespace tessellon {

void EnableFingerColliderForSelf::Start() {
    if (!avatar_look::IsOwnedLocally(gameObject()) && fingerCollider) {
        fingerCollider->SetEnabled(false);
    }
}

}  // namespace tessellon
