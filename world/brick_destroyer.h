#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"
#include "snapping/brick_world_services.h"

namespace tessellon {

class GameObject;

// Removes brick objects over a few frames: hidden at once (renderers and colliders off, and no
// hand may take it any more), gone two end-of-frame waits later (through the room service for a
// networked object, which removes it everywhere), and two frames after that the placed bricks
// within 0.3 m are queued for recalculation. One per scene: registers itself when created, else
// found by type.
class BrickDestroyer final : public BrickRemovalService {
public:
    static constexpr float NeighbourRadius = 0.3f;

    static BrickDestroyer* GetInstance();

    void Awake() override;
    // Starts the removal and returns at once. A null object is ignored.
    void DelayedDestroy(GameObject* object) override;

private:
    Sequence Remove(Handle<GameObject> object);
};

}  // namespace tessellon
