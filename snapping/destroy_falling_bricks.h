#pragma once

#include "platform/engine/component.h"

namespace tessellon {

class Collider;

// A trigger volume below the world that removes every brick falling into it: a collider of an
// object tagged "Lego" with a brick behaviour on itself or above leaves the brick store and is
// removed over the next frames (through the room service for a networked brick, so it goes for
// everyone). Other objects pass untouched.
class DestroyFallingBricks final : public Component {
public:
    static constexpr const char* BrickTag = "Lego";

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace tessellon
