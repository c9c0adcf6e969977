#pragma once

#include <string>

#include "platform/engine/object.h"
#include "snapping/snap_preview.h"

namespace tessellon {

class BrickAttachDetector;
class GameObject;

// The ghost of a held brick: while the brick is held (the snap detector switches this on at the
// grab and off at the release), a translucent copy of it stands every frame exactly at the pose
// the brick would snap to if let go now, and goes away the moment no snap is possible, and with
// the brick when the brick is hidden or destroyed.
class ShowSnappableBrickPositions final : public SnapPreview {
public:
    // The ghost, or null.
    Handle<GameObject> currentGhostPrefab;

    bool isGhostVisible() const { return _isGhostVisible; }

    void Reset();
    void ResetAndDisable() override;

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Handle<BrickAttachDetector> _detector;
    std::string _prefabName;
    bool _isGhostVisible = false;
};

}  // namespace tessellon
