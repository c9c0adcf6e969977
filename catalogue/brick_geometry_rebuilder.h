#pragma once

#include <string>

namespace tessellon {

class GameObject;

// The placed-brick geometry as the caches see it. The caches sit below the bricks that use
// them, so they reach the bricks' geometry through this interface; the scene's brick mesh
// recalculator implements it and is found by type.
class BrickGeometryRebuilder {
public:
    virtual ~BrickGeometryRebuilder() = default;

    // Rebuilds at once the rendered geometry of the brick of every brick-store entry that still
    // exists and has a brick behaviour.
    virtual void RecalculateStoredBricks() = 0;
    // Gives a fresh placed brick the uuid, computes its geometry (so that its mesh enters the
    // mesh cache) and hands it to the delayed removal.
    virtual void WarmPlacedBrick(GameObject& brick, const std::string& uuid) = 0;

    // The current scene's rebuilder, or null.
    static BrickGeometryRebuilder* Find();
};

}  // namespace tessellon
