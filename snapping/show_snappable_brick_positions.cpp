/*
 * Each frame the detector is asked whether the brick can snap, and the ghost is made, moved or
 * removed to match. Reset is the one place that destroys the ghost, and disabling, destruction and
 * ResetAndDisable go through it.
 */
#include "snapping/show_snappable_brick_positions.h"

#include "catalogue/brick_ghosts.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_attach_detector.h"

namespace tessellon {

void ShowSnappableBrickPositions::Start() {
    _detector = GetComponent<BrickAttachDetector>();
    if (const auto* attach = GetComponent<BrickAttach>()) _prefabName = attach->normalPrefabName;
}

void ShowSnappableBrickPositions::Update() {
    BrickAttachDetector* detector = _detector.Get();
    if (!detector) return;
    const SnapResult snap = detector->CheckIfCanConnect();
    if (snap.canSnap) {
        // The ghost is made at the first possible snap and then only moved; an emptied handle
        // leads to a new one on the next frame that can snap.
        if (!currentGhostPrefab) currentGhostPrefab = BrickGhosts::GhostForBrick(_prefabName);
        _isGhostVisible = true;
        if (GameObject* ghost = currentGhostPrefab.Get()) {
            ghost->transform().SetPositionAndRotation(snap.position, snap.rotation);
        }
    } else if (_isGhostVisible) {
        Reset();
    }
}

// Can be called repeatedly: with the handle already empty nothing is destroyed, as when disabling
// brings a second call through OnDisable.
void ShowSnappableBrickPositions::Reset() {
    if (GameObject* ghost = currentGhostPrefab.Get()) ghost->scene().Destroy(ghost);
    currentGhostPrefab = nullptr;
    _isGhostVisible = false;
}

void ShowSnappableBrickPositions::ResetAndDisable() {
    Reset();
    SetEnabled(false);
}

void ShowSnappableBrickPositions::OnDisable() {
    Reset();
}

void ShowSnappableBrickPositions::OnDestroy() {
    Reset();
}

}  // namespace tessellon
