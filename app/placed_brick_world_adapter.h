#pragma once

#include "backend/placed_brick_world.h"

namespace tessellon {

// The room download's way to the placed-brick world: the creator and the brick behaviour.
class PlacedBrickWorldAdapter final : public PlacedBrickWorld {
public:
    Component* CreateFromBrickObject(const Brick& record, bool recalculateMesh) override;
    void ReserveBricks(std::size_t count) override;
    void RecalculateEnabledConnectors(Component& brickAttach) override;
    void RecalculateRenderedGeometry(Component& brickAttach) override;
};

}  // namespace tessellon
