#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class BrickPickerManager;
class GameObject;

// The palette zone beside the sliders: a held brick touching it gives the picker its colour.
// A brick lying in the world (not held) gives nothing.
class PalletteBrickCollider : public Component {
public:
    Handle<BrickPickerManager> brickPickerManager;
    // Count of colours copied; the tutorial reads it.
    int collisionIndex = 0;

    // What a touch by this object (a brick or a part of one) does; false when nothing was
    // copied.
    bool CopyColorFrom(GameObject& toucher);

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace tessellon
