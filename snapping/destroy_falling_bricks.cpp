/*
 * Removes bricks that enter the trigger, looking for the brick behaviour from the tagged object
 * upwards.
 */
#include "snapping/destroy_falling_bricks.h"

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

void DestroyFallingBricks::OnTriggerEnter(Collider& other) {
    GameObject& object = other.gameObject();
    if (!object.CompareTag(BrickTag)) return;
    BrickAttach* attach = object.GetComponentInParent<BrickAttach>();
    if (!attach) return;
    // The brick leaves the store first, so its uuid no longer leads to an object that is being
    // removed.
    if (BrickRegistry* store = BrickRegistry::Find()) store->Delete(attach->GetUuid());
    attach->DelayedDestroy();
}

}  // namespace tessellon
