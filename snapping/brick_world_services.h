#pragma once

#include "platform/engine/component.h"

namespace tessellon {

class BrickAttach;
class GameObject;

// What a brick's behaviour asks of the world of placed bricks around it. The world sits above
// the bricks (it creates and removes them), so it implements these services and each brick
// finds them in the current scene by type; a brick never names the world's own components.

// The removal service: hides the object at once and destroys it a few frames later.
class BrickRemovalService : public Component {
public:
    // Null when the current scene has none.
    static BrickRemovalService* Find();

    // Starts the removal and returns at once. A null object is ignored.
    virtual void DelayedDestroy(GameObject* object) = 0;
};

// The queue of bricks whose covered connectors and rendered geometry are recalculated in the
// next update.
class BrickRecalculationQueue : public Component {
public:
    // Null when the current scene has none.
    static BrickRecalculationQueue* Find();

    // Appends the brick to the pending list (duplicates allowed: each costs one cache hit).
    virtual void AddAttach(BrickAttach* attach) = 0;
};

}  // namespace tessellon
