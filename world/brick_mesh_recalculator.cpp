/*
 * Brings bricks up to date after something near them changed. AddAttach and
 * RecalculateNearbyBricks fill a pending list of handles, and Update turns that list into live
 * pointers, empties it and recalculates each brick. RecalculateStoredBricks and WarmPlacedBrick
 * bypass the list and recompute geometry at once, the first for the contents of BrickStore, the
 * second for a single temporary brick.
 */
#include "world/brick_mesh_recalculator.h"

#include <algorithm>

#include "common/project_layers.h"
#include "common/scene_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_uuid.h"
#include "world/brick_destroyer.h"
#include "world/brick_store.h"

namespace tessellon {

BrickMeshRecalculator* BrickMeshRecalculator::GetInstance() {
    return SceneSingleton<BrickMeshRecalculator>::ByType(
        SceneSingleton<BrickMeshRecalculator>::Policy::FindOnce);
}

void BrickMeshRecalculator::Awake() {
    SceneSingleton<BrickMeshRecalculator>::Register(this);
    SceneSingleton<BrickRecalculationQueue>::Register(this);
}

void BrickMeshRecalculator::AddAttach(BrickAttach* attach) {
    if (attach) _pending.emplace_back(attach);
}

void BrickMeshRecalculator::RecalculateNearbyBricks(const glm::vec3& pos, float radius) {
    // The results land in the preallocated buffer, so just its first count entries are valid;
    // later ones may be left over from an earlier query.
    const int count = PhysicsWorld::Of(scene()).OverlapSphere(
        pos, radius, _colliderBuffer, Layers::GetMask({PlacedLegoLayerName}),
        QueryTriggers::Ignore);
    for (int i = 0; i < count; ++i) {
        BrickAttach* attach = _colliderBuffer[static_cast<size_t>(i)]
                                  ->gameObject()
                                  .GetComponentInParent<BrickAttach>();
        if (!attach) continue;
        // One brick can own several colliders in the radius: with four of them hit, the first
        // queues the brick and the other three find it pending.
        const bool pending = std::any_of(_pending.begin(), _pending.end(),
                                         [&](const Handle<BrickAttach>& h) { return h == attach; });
        if (!pending) _pending.emplace_back(attach);
    }
}

void BrickMeshRecalculator::Update() {
    if (_pending.empty()) return;
    // Bricks queued while these are processed wait for the next frame.
    _processing.clear();
    // Handles are kept between frames and raw pointers just within this call, so a brick destroyed
    // while it waited resolves to null and drops out.
    for (const Handle<BrickAttach>& handle : _pending) {
        if (BrickAttach* attach = handle.Get()) _processing.push_back(attach);
    }
    // Must come before the recalculation loop; clearing afterwards would throw away bricks queued
    // during it.
    _pending.clear();
    for (BrickAttach* attach : _processing) {
        // A brick destroyed by an earlier one's recalculation is skipped too.
        if (attach->gameObject().destroyPending()) continue;
        Scene::Guard("BrickMeshRecalculator", attach->gameObject().name(), [attach] {
            attach->RecalculateEnabledConnectors();
            attach->RecalculateRenderedGeometry();
        });
    }
    _processing.clear();
}

void BrickMeshRecalculator::RecalculateStoredBricks() {
    BrickStore* store = BrickStore::GetInstance();
    if (!store) return;
    // Gathered first so that the store's map is not being walked during recalculation: an
    // insertion that rehashes the map would invalidate the iterator.
    std::vector<BrickAttach*> bricks;
    for (const auto& [key, object] : store->Values()) {
        if (!object) continue;
        if (auto* attach = object->GetComponent<BrickAttach>()) bricks.push_back(attach);
    }
    for (BrickAttach* attach : bricks) attach->RecalculateRenderedGeometry();
}

// The brick exists just for this call: it gets its uuid, has its geometry computed once and is
// then handed over for removal.
void BrickMeshRecalculator::WarmPlacedBrick(GameObject& brick, const std::string& uuid) {
    if (auto* id = brick.GetComponent<BrickUuid>()) id->uuid = uuid;
    if (auto* attach = brick.GetComponent<BrickAttach>()) attach->RecalculateRenderedGeometry();
    if (BrickDestroyer* destroyer = BrickDestroyer::GetInstance()) {
        destroyer->DelayedDestroy(&brick);
    } else {
        scene().Destroy(&brick);
    }
}

}  // namespace tessellon
