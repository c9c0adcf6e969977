/*
 * Takes a brick out of the scene in stages, so that the caller gets control back while a sequence
 * does the rest. DelayedDestroy starts one Remove sequence per call, which makes the brick inert,
 * destroys it after a short wait and finally passes its old position to BrickMeshRecalculator for
 * the neighbours.
 */
#include "world/brick_destroyer.h"

#include "common/scene_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_grab_interactable.h"
#include "world/brick_mesh_recalculator.h"

namespace tessellon {

BrickDestroyer* BrickDestroyer::GetInstance() {
    return SceneSingleton<BrickDestroyer>::ByType(SceneSingleton<BrickDestroyer>::Policy::FindOnce);
}

void BrickDestroyer::Awake() {
    SceneSingleton<BrickDestroyer>::Register(this);
    // Registered under the interface as well, so that code knowing just BrickRemovalService can
    // find it.
    SceneSingleton<BrickRemovalService>::Register(this);
}

void BrickDestroyer::DelayedDestroy(GameObject* object) {
    if (!object) return;
    StartSequence(Remove(Handle<GameObject>(object)));
}

Sequence BrickDestroyer::Remove(Handle<GameObject> object) {
    // Read now, because the object is gone when the neighbours are queued at the end.
    const glm::vec3 position = object->transform().position();
    for (MeshRenderer* renderer : object->GetComponentsInChildren<MeshRenderer>(true)) {
        renderer->SetEnabled(false);
    }
    for (Collider* collider : object->GetComponentsInChildren<Collider>(true)) {
        collider->SetEnabled(false);
    }
    // No hand may take it any more (one that holds it lets go).
    if (auto* grab = object->GetComponent<XRGrabInteractable>()) {
        grab->SetInteractionLayers(InteractionLayers::Nothing);
    }
    co_await EndOfFrame{};
    co_await EndOfFrame{};
    // Resolved again after the waits: if something else destroyed the object meanwhile, just the
    // neighbour pass is left.
    if (GameObject* target = object.Get()) {
        if (auto* networked = target->GetComponent<NetworkedObject>()) {
            networked->Destroy();
        } else {
            scene().Destroy(target);
        }
    }
    co_await NextFrame{};
    co_await NextFrame{};
    if (BrickMeshRecalculator* recalculator = BrickMeshRecalculator::GetInstance()) {
        recalculator->RecalculateNearbyBricks(position, NeighbourRadius);
    }
}

}  // namespace tessellon
