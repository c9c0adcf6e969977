#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Collider;

// Only the local player's finger collider is active on this client: on every other avatar it is
// switched off when the component starts.
class EnableFingerColliderForSelf final : public Component {
public:
    Handle<Collider> fingerCollider;
    void Start() override;
};

}  // namespace tessellon
