/*
 * Tracks loose bricks in two lists with different lifetimes. _bricks holds the counted ones in
 * order of arrival and loses entries whose ownership has gone; _bricksDict remembers objects
 * already seen, even after they leave _bricks that way. AddBrick does all the pruning, so between
 * calls the lists may hold stale entries.
 */
#include "shared_state/owned_physics_bricks_store.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/room/networked_transform.h"

namespace tessellon {

void OwnedPhysicsBricksStore::Start() {
    _brickDestroyer = BrickRemovalService::Find();
}

std::vector<GameObject*> OwnedPhysicsBricksStore::bricks() const {
    std::vector<GameObject*> live;
    for (const auto& [brick, pose] : _bricks) {
        if (GameObject* b = brick.Get()) live.push_back(b);
    }
    return live;
}

void OwnedPhysicsBricksStore::AddBrick(GameObject& brick) {
    const bool known = std::any_of(_bricksDict.begin(), _bricksDict.end(),
                                   [&](const Handle<GameObject>& h) { return h == &brick; });
    if (known) return;
    auto* pose = brick.GetComponent<NetworkedTransform>();
    if (!pose || !pose->OwnedLocally()) return;
    // Pruned before the new brick is counted, so destroyed bricks and those now owned elsewhere do
    // not push out one that still counts.
    std::erase_if(_bricks, [](const auto& entry) {
        return !entry.first || !entry.second || !entry.second->OwnedLocally();
    });
    std::erase_if(_bricksDict, [](const Handle<GameObject>& h) { return !h; });
    _bricks.emplace_back(&brick, pose);
    _bricksDict.emplace_back(&brick);
    // A call adds one brick at most, so removing one is enough: with ten held, the eleventh evicts
    // the front entry and ten remain.
    if (_bricks.size() <= MaxPhysicsBricks) return;
    // Copied out first, since erasing the front entry would invalidate a reference to it.
    Handle<GameObject> oldest = _bricks.front().first;
    _bricks.erase(_bricks.begin());
    std::erase_if(_bricksDict, [&](const Handle<GameObject>& h) { return h == oldest; });
    if (GameObject* gone = oldest.Get()) {
        // Looked up again if Start found no service or the one it found is gone.
        if (!_brickDestroyer) _brickDestroyer = BrickRemovalService::Find();
        if (BrickRemovalService* destroyer = _brickDestroyer.Get()) {
            destroyer->DelayedDestroy(gone);
        }
    }
}

}  // namespace tessellon
