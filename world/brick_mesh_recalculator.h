#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "catalogue/brick_geometry_rebuilder.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

class BrickAttach;
class Collider;

// Collects the bricks whose neighbourhood changed and, in its next Update, recomputes for each
// (in order, skipping destroyed ones) the covered connectors and then the rendered geometry.
// There is no per-frame limit. One per scene: registers itself when created, else found by type.
class BrickMeshRecalculator final : public BrickRecalculationQueue, public BrickGeometryRebuilder {
public:
    static constexpr int NearbyBufferSize = 500;

    static BrickMeshRecalculator* GetInstance();

    void Awake() override;
    void Update() override;

    // Appends the brick to the pending list (duplicates allowed: each costs one cache hit).
    void AddAttach(BrickAttach* attach) override;
    // Queues the brick of every placed-brick collider within the radius (triggers ignored, at
    // most 500 colliders) that is not pending yet.
    void RecalculateNearbyBricks(const glm::vec3& pos, float radius);

    std::size_t pendingCount() const { return _pending.size(); }

    void RecalculateStoredBricks() override;
    void WarmPlacedBrick(GameObject& brick, const std::string& uuid) override;

private:
    std::vector<Handle<BrickAttach>> _pending;
    std::vector<BrickAttach*> _processing;
    std::vector<Collider*> _colliderBuffer = std::vector<Collider*>(NearbyBufferSize);
};

}  // namespace tessellon
