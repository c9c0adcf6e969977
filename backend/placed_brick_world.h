#pragma once

#include <cstddef>

#include "common/brick.h"

namespace tessellon {

class Component;

// What the room download needs of the placed-brick world: the placed-brick creator and the
// brick behaviour's two recalculations. The world builds on the backend client, so the
// download reaches it through this interface, which the scene composition supplies.
class PlacedBrickWorld {
public:
    virtual ~PlacedBrickWorld() = default;
    // Makes the placed brick of a record (a child of the avatar's head for a head-parented
    // one, at the record's pose relative to the head) and returns its BrickAttach, or null
    // when the record was refused (logged, nothing made). May throw.
    virtual Component* CreateFromBrickObject(const Brick& record, bool recalculateMesh) = 0;
    // Makes room for that many more placed bricks ahead of a batch of creations, so that no one
    // creation grows the world's tables in a big room (a frame-long rehash).
    virtual void ReserveBricks(std::size_t /*count*/) {}
    virtual void RecalculateEnabledConnectors(Component& brickAttach) = 0;
    virtual void RecalculateRenderedGeometry(Component& brickAttach) = 0;
};

}  // namespace tessellon
