/*
 * Runs one coroutine for the brick's lifetime: each pass either removes the brick and ends, or
 * compares positions and waits a second. The two public fields carry the state from one pass to
 * the next.
 */
#include "shared_state/auto_despawn_physics_bricks.h"

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_grab_interactable.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

void AutoDespawnPhysicsBricks::Start() {
    if (GetComponent<XRGrabInteractable>()) StartSequence(Check());
}

Sequence AutoDespawnPhysicsBricks::Check() {
    for (;;) {
        // Tested before the comparison, so removal comes one pass after the sixth equal check:
        // position stored at second 0, counts 1 to 6 at seconds 1 to 6, removal at second 7.
        if (lastPositionCheckCount >= ChecksBeforeDespawn) {
            if (auto* attach = GetComponent<BrickAttach>()) {
                if (BrickRegistry* store = BrickRegistry::Find()) {
                    // Another object may have been registered under the same uuid since; deleting
                    // by uuid alone would drop that object's entry.
                    if (store->Get(attach->GetUuid()) == &gameObject()) {
                        store->Delete(attach->GetUuid());
                    }
                }
            }
            if (auto* networked = GetComponent<NetworkedObject>()) {
                networked->Destroy();
            } else {
                scene().Destroy(&gameObject());
            }
            co_return;
        }
        const glm::vec3 here = transform().position();
        if (glm::distance(here, lastPosition) < StillDistance) {
            ++lastPositionCheckCount;
        } else {
            // The reference moves only on a failed comparison, so slow drift adds up against the
            // old position and still restarts the count.
            lastPosition = here;
            lastPositionCheckCount = 0;
        }
        co_await WaitSeconds{1.0};
    }
}

}  // namespace tessellon
