#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// A decorative falling brick: starts with a random spin (a torque of 0 to 0.5 on each axis,
// applied as a force over the first physics step).
class FallingBrick final : public Component {
public:
    static constexpr float MaxTorque = 0.5f;
    void Start() override;
};

}  // namespace tessellon
