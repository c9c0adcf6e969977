/*
 * Turns a pointer's hit and button state, given to Update again and again, into hover, press, drag
 * and click on user-interface elements. It remembers the element hovered, the element pressed and
 * whether the button was down, and acts on the differences. Widgets are driven directly, while
 * PointerHandler components on the same element are told of each step.
 */
#include "platform/ui/ui_pointer.h"

#include <algorithm>

#include "platform/ui/canvas.h"
#include "platform/ui/pointer_handler.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

template <class F>
void Notify(GameObject& element, F&& call) {
    // A handler may change the element (a page switch hides it): take the list first.
    std::vector<PointerHandler*> handlers;
    for (const auto& component : element.components()) {
        if (auto* handler = dynamic_cast<PointerHandler*>(component.get()))
            handlers.push_back(handler);
    }
    for (PointerHandler* handler : handlers) call(*handler);
}

// The first widget found, in the order button, toggle, slider, decides. An active element with
// none of them can be pressed, so that its handlers hear of it.
bool CanPress(const GameObject& element) {
    if (!element.activeInHierarchy()) return false;
    if (const Button* button = element.GetComponent<Button>())
        return button->interactable && button->isActiveAndEnabled();
    if (const Toggle* toggle = element.GetComponent<Toggle>())
        return toggle->interactable && toggle->isActiveAndEnabled();
    if (const Slider* slider = element.GetComponent<Slider>())
        return slider->interactable && slider->isActiveAndEnabled();
    return true;
}

// The slider's value under a point of its own plane: its track runs across its rectangle.
void Drag(Slider& slider, const UiHit& hit) {
    const UiRect* rect = slider.GetComponent<UiRect>();
    if (!rect || rect->width <= 0) return;
    // With width 100 and pivot 0.5 the left edge is -50, so a hit at x = 25 gives t = 0.75, and a
    // slider from 0 to 10 is set to 7.5.
    const float t = std::clamp((hit.local.x - rect->Left()) / rect->width, 0.0f, 1.0f);
    slider.SetValue(slider.minValue + t * (slider.maxValue - slider.minValue));
}

}  // namespace

void UiPointer::Update(const std::optional<UiHit>& hit, bool down) {
    GameObject* over = hit ? hit->element : nullptr;
    // Hover is settled before the button, so a release over a new element sends exit and enter
    // first, then up.
    if (over != _hovered.Get()) {
        Exit();
        Enter(over);
    }
    if (down && !_down) {
        // Set even when nothing is hit: a press begun on empty space and moved onto an element
        // must not count as a press there.
        _down = true;
        if (hit) Down(*hit);
    } else if (down && hit && _pressed.Get() == over) {
        if (Slider* slider = over->GetComponent<Slider>(); slider && CanPress(*over))
            Drag(*slider, *hit);
    } else if (!down && _down) {
        _down = false;
        Up(over);
    }
}

void UiPointer::Release() {
    // Ends hover and press with exit and up but no click. As _down is cleared too, a button still
    // held at the next Update counts as a new press.
    Exit();
    if (GameObject* pressed = _pressed.Get()) {
        if (Button* button = pressed->GetComponent<Button>()) button->pressedLook = false;
        Notify(*pressed, [](PointerHandler& h) { h.OnPointerUp(); });
    }
    _pressed = {};
    _down = false;
}

void UiPointer::Enter(GameObject* element) {
    _hovered = Handle<GameObject>(element);
    if (!element) return;
    if (Button* button = element->GetComponent<Button>()) button->highlightedLook = true;
    Notify(*element, [](PointerHandler& h) { h.OnPointerEnter(); });
}

void UiPointer::Exit() {
    GameObject* element = _hovered.Get();
    // Cleared before the handlers run, so they never find the old element still recorded as
    // hovered.
    _hovered = {};
    if (!element) return;
    if (Button* button = element->GetComponent<Button>()) button->highlightedLook = false;
    Notify(*element, [](PointerHandler& h) { h.OnPointerExit(); });
}

void UiPointer::Down(const UiHit& hit) {
    GameObject& element = *hit.element;
    if (!CanPress(element)) return;
    _pressed = Handle<GameObject>(&element);
    if (Button* button = element.GetComponent<Button>()) button->pressedLook = true;
    // A press moves the slider to the pointed place at once, before the handlers hear of it.
    if (Slider* slider = element.GetComponent<Slider>()) Drag(*slider, hit);
    Notify(element, [](PointerHandler& h) { h.OnPointerDown(); });
}

void UiPointer::Up(GameObject* over) {
    GameObject* pressed = _pressed.Get();
    // Forgotten on every release, so one press yields at most one click.
    _pressed = {};
    if (!pressed) return;
    if (Button* button = pressed->GetComponent<Button>()) button->pressedLook = false;
    Notify(*pressed, [](PointerHandler& h) { h.OnPointerUp(); });
    // Dragged off, or the element stopped taking presses while held: no click.
    if (pressed != over || !CanPress(*pressed)) return;
    // Handlers hear the click before the toggle flips or the button fires, so they still see the
    // toggle's old state.
    Notify(*pressed, [](PointerHandler& h) { h.OnPointerClick(); });
    if (Toggle* toggle = pressed->GetComponent<Toggle>()) toggle->SetIsOn(!toggle->isOn());
    if (Button* button = pressed->GetComponent<Button>()) button->Click();
}

}  // namespace tessellon
