#pragma once

#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

class GameObject;
class NetworkedTransform;

// Keeps at most MaxPhysicsBricks loose bricks owned by this client: adding one more removes the
// oldest (through the room service, so it goes for everybody). Only bricks that are networked
// and owned here when they are added count; each object is counted once for as long as it
// exists. On the object tagged "OwnedPhysicsBricksStore".
class OwnedPhysicsBricksStore final : public OwnedBrickTracker {
public:
    static constexpr const char* Tag = "OwnedPhysicsBricksStore";
    static constexpr std::size_t MaxPhysicsBricks = 10;

    void Start() override;
    void AddBrick(GameObject& brick) override;

    // The bricks held in the list now (oldest first), live ones only.
    std::vector<GameObject*> bricks() const;

private:
    std::vector<std::pair<Handle<GameObject>, Handle<NetworkedTransform>>> _bricks;
    std::vector<Handle<GameObject>> _bricksDict;
    Handle<BrickRemovalService> _brickDestroyer;
};

}  // namespace tessellon
