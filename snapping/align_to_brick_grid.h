#pragma once

#include "platform/engine/component.h"

namespace tessellon {

// A tool for building scenes: when `align` is set, the object moves so that its first connector
// stands on the brick grid (studs apart horizontally, brick layers apart vertically), and the
// grid position is logged. Each request runs once.
class AlignToBrickGrid final : public Component {
public:
    static constexpr float X_BRICK_INTERVAL = 0.0560751f;
    static constexpr float Y_BRICK_INTERVAL = 0.067136f;
    static constexpr float Z_BRICK_INTERVAL = 0.0560751f;

    bool align = false;

    // Runs the request if one is set.
    void Align();
    void Update() override { Align(); }
};

}  // namespace tessellon
