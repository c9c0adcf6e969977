#include "platform/input/input.h"

#include <algorithm>

#include <glm/common.hpp>

namespace tessellon {

void Input::SetKey(Key key, bool down) {
    if (key >= Key::Count) return;
    _pending.keys[Index(key)] = down;
}

void Input::SetMouseButton(MouseButton button, bool down) {
    if (button >= MouseButton::Count) return;
    _pending.mouse[Index(button)] = down;
}

void Input::SetControllerButton(Hand hand, ControllerButton button, bool down) {
    if (button >= ControllerButton::Count) return;
    _pending.controllers[Index(hand)].buttons[Index(button)] = down;
}

void Input::SetThumbstick(Hand hand, const glm::vec2& axes) {
    _pending.controllers[Index(hand)].thumbstick =
        glm::clamp(axes, glm::vec2(-1.0f), glm::vec2(1.0f));
}

void Input::SetIndexTrigger(Hand hand, float value) {
    _pending.controllers[Index(hand)].indexTrigger = std::clamp(value, 0.0f, 1.0f);
}

void Input::SetGrip(Hand hand, float value) {
    _pending.controllers[Index(hand)].grip = std::clamp(value, 0.0f, 1.0f);
}

void Input::ReleaseAll() {
    const bool connected = _pending.controllersConnected;
    const glm::vec2 mouse = _pending.mousePosition;
    _pending = State{};
    _pending.controllersConnected = connected;
    _pending.mousePosition = mouse;
}

void Input::BeginFrame(Scene& /*scene*/) {
    _previous = _frame;
    _frame = _pending;
}

}  // namespace tessellon
