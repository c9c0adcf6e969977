/*
 * Carries out the PlacedBrickWorld calls by passing them to the brick creator, the brick store and
 * the brick's own BrickAttach. Callers hold a brick as a plain Component, so the recalculating
 * methods cast it back first.
 */
#include "app/placed_brick_world_adapter.h"

#include "platform/engine/game_object.h"
#include "snapping/brick_attach.h"
#include "world/brick_store.h"
#include "world/placed_brick_creator.h"

namespace tessellon {

Component* PlacedBrickWorldAdapter::CreateFromBrickObject(const Brick& record,
                                                          bool recalculateMesh) {
    GameObject* brick = PlacedBrickCreator::CreateFromBrickObject(record, recalculateMesh);
    // Null both when the creator makes no object and when the object has no BrickAttach.
    return brick ? brick->GetComponent<BrickAttach>() : nullptr;
}

void PlacedBrickWorldAdapter::ReserveBricks(std::size_t count) {
    if (BrickStore* store = BrickStore::GetInstance()) store->Reserve(count);
}

void PlacedBrickWorldAdapter::RecalculateEnabledConnectors(Component& brickAttach) {
    // A component of another type is passed over silently.
    if (auto* attach = dynamic_cast<BrickAttach*>(&brickAttach))
        attach->RecalculateEnabledConnectors();
}

void PlacedBrickWorldAdapter::RecalculateRenderedGeometry(Component& brickAttach) {
    if (auto* attach = dynamic_cast<BrickAttach*>(&brickAttach))
        attach->RecalculateRenderedGeometry();
}

}  // namespace tessellon
