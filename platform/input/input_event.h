#pragma once

#include <glm/vec2.hpp>

#include "platform/input/input.h"

namespace tessellon {

// One thing a desktop player did, as the window reports it and as an input script replays it:
// both go through the same handling, so a script plays exactly what a person would.
struct InputEvent {
    enum class Type {
        Key,          // `key` went down or up
        MouseButton,  // `button` went down or up
        MouseMove,    // the pointer moved by `delta` pixels
        Wheel,        // the wheel turned by `delta.y` notches (positive: away from the player)
        Focus,        // the window gained (`down`) or lost focus
    };
    Type type = Type::Key;
    Key key = Key::Count;
    MouseButton button = MouseButton::Count;
    bool down = false;
    glm::vec2 delta{0.0f};
};

}  // namespace tessellon
