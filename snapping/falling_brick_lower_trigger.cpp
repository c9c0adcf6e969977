/*
 * Recycles falling objects by rewriting the height of the entering collider's parent.
 */
#include "snapping/falling_brick_lower_trigger.h"

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"

namespace tessellon {

void FallingBrickLowerTrigger::OnTriggerEnter(Collider& other) {
    Transform* parent = other.transform().parent();
    // The parent is what moves, so a collider without one is left alone.
    if (!parent) return;
    const glm::vec3 local = parent->localPosition();
    parent->SetLocalPosition({local.x, ResetHeight, local.z});
}

}  // namespace tessellon
