#pragma once

#include <optional>

#include "platform/engine/game_object.h"
#include "platform/ui/ui_raycast.h"

namespace tessellon {

// One pointer over the user interface (a menu ray, a mouse): told every frame what it points at
// and whether its button is down, it sends the elements their pointer notifications the way a
// player expects of a menu:
// - enter and exit as the pointer moves between elements (a button shows its highlighted
//   colours while pointed at);
// - down on the element under it when the button goes down (a button takes its pressed look),
//   up on that same element when the button comes up;
// - a click when the button comes up over the element it went down on: a button's click, a
//   toggle flips; nothing when the pointer was dragged off it;
// - a slider follows the pointer along its track while the button is held down on it.
// Elements that are not interactable, or inactive, get their enter and exit but no press.
class UiPointer {
public:
    void Update(const std::optional<UiHit>& hit, bool down);
    // The pointer went away (its ray was hidden): exit the element it was over and let go of
    // the one it pressed, without a click.
    void Release();

    GameObject* hovered() const { return _hovered.Get(); }
    GameObject* pressed() const { return _pressed.Get(); }

private:
    void Enter(GameObject* element);
    void Exit();
    void Down(const UiHit& hit);
    void Up(GameObject* over);

    Handle<GameObject> _hovered;
    Handle<GameObject> _pressed;
    bool _down = false;
};

}  // namespace tessellon
