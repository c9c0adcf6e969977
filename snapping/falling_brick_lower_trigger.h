#pragma once

#include "platform/engine/component.h"

namespace tessellon {

class Collider;

// The floor of the decorative falling bricks: whatever falls through it is put back up, the
// parent of the entering collider moved to local height 40 with its local x and z kept.
class FallingBrickLowerTrigger final : public Component {
public:
    static constexpr float ResetHeight = 40.0f;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace tessellon
