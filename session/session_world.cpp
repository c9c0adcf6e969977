/*
 * Clears the bricks through the brick store, and runs the creation, preview, grab and removal of
 * bricks once on throw-away objects. The warm-up makes networked held bricks only while the room
 * is connected, and placed bricks in any case. It hands all but the held 4x2 to destruction
 * straight away and keeps that one for a grab that ends three frames later.
 */
#include "session/session_world.h"

#include <string>

#include <glm/gtc/quaternion.hpp>

#include "common/wait.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "snapping/brick_attach.h"
#include "snapping/snap_preview.h"
#include "world/brick_destroyer.h"
#include "world/brick_store.h"

namespace tessellon::SessionWorld {
namespace {

// Accepts null, which the held bricks are when there was no connection. Without a BrickDestroyer
// the scene destroys the object itself.
void DelayedDestroy(GameObject* object) {
    if (!object) return;
    if (BrickDestroyer* destroyer = BrickDestroyer::GetInstance()) {
        destroyer->DelayedDestroy(object);
    } else {
        object->scene().Destroy(object);
    }
}

}  // namespace

void ClearAndRemoveFromWorld() {
    if (BrickStore* store = BrickStore::GetInstance()) store->ClearAndRemoveFromWorld();
}

void WarmBrickPaths(Scene& scene, RoomConnection* roomService, Transform* playerControllers) {
    const glm::quat identity(1, 0, 0, 0);
    GameObject* held4x2 = nullptr;
    GameObject* held2x2 = nullptr;
    GameObject* held1x4 = nullptr;
    if (roomService && roomService->connected()) {
        NetworkedObjectOptions mine;
        mine.ownedByThisClient = true;
        held4x2 = roomService->Instantiate("4x2", {0, -10, 0}, identity, mine);
        held2x2 = roomService->Instantiate("2x2", {0, -20, 0}, identity, mine);
        held1x4 = roomService->Instantiate("1x4", {0, -30, 0}, identity, mine);
    }
    // These come from the scene and not from the room, so placement is warmed even when offline.
    GameObject* placed4x2 = scene.Instantiate("4x2 - Placed", {0, -40, 0}, identity);
    GameObject* placed2x2 = scene.Instantiate("2x2 - Placed", {0, -50, 0}, identity);
    GameObject* placed1x4 = scene.Instantiate("1x4 - Placed", {0, -60, 0}, identity);
    if (held4x2) {
        if (auto* preview = held4x2->GetComponent<SnapPreview>()) preview->SetEnabled(true);
    }
    // held4x2 is left out on purpose: it has to live through the grab below.
    for (GameObject* object : {held2x2, held1x4, placed4x2, placed2x2, placed1x4}) {
        DelayedDestroy(object);
    }
    if (!held4x2) return;
    auto* hand = playerControllers
                     ? playerControllers->gameObject().GetComponentInChildren<XRDirectInteractor>()
                     : nullptr;
    auto* grab = held4x2->GetComponent<XRGrabInteractable>();
    XRInteractionManager* manager = XRInteractionManager::Find(scene);
    // Any of the three may be missing; the grab is then skipped, but the brick is still removed
    // below.
    if (hand && grab && manager) manager->SelectEnter(*hand, *grab);
    // The callback holds a handle and not the raw pointer, because the brick may be destroyed by
    // something else within the three frames.
    Wait::ForFrames(3, [held = Handle<GameObject>(held4x2)] {
        if (!held) return;
        // The uuid is read from the brick's own component, so the store entry has to be deleted
        // before the brick is.
        if (auto* attach = held->GetComponent<BrickAttach>()) {
            if (BrickStore* store = BrickStore::GetInstance()) store->Delete(attach->GetUuid());
        }
        DelayedDestroy(held.Get());
    });
}

}  // namespace tessellon::SessionWorld
