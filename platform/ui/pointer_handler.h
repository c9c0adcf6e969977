#pragma once

namespace tessellon {

// What a component hears of a pointer (a menu ray, a mouse) on the user-interface element it
// sits on: the pointer came onto the element or left it, went down or up on it, and clicked it
// (down and up on the same element). Buttons, toggles and sliders react by themselves; a
// component that wants more (a hover look) implements this.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    virtual void OnPointerClick() {}
};

}  // namespace tessellon
