/*
 * Drives a button's look from two states, hovered and selected. Pointer notifications only set a
 * flag; Update then moves an animation index between 0 and 1, and ApplyAnimation turns it into
 * colours and scale. Initialise runs once, from whichever of Start, SetSelected or Update comes
 * first, and records the button's original look.
 */
#include "session/ui_button_events.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"

namespace tessellon {

// The scene sets the references after adding the component, so the first look is taken when
// it starts, or on the first SetSelected if that comes earlier.
void UIButtonEvents::Start() {
    Initialise();
}

void UIButtonEvents::Initialise() {
    if (_initialised) return;
    _initialised = true;
    // The scale and the button colours are recorded before anything changes them, as later changes
    // are computed from these copies.
    _initialButtonScale = transform().localScale();
    if (text) text->color = textBaseColor;
    if (image) image->color = imageBaseColor;
    _button = GetComponent<Button>();
    if (_button) {
        _defaultColor = _button->colors.normal;
        _hoveredColor = _button->colors.highlighted;
        _selectedColor = _button->colors.selected;
    }
}

void UIButtonEvents::SetSelected(bool selected) {
    Initialise();
    _selected = selected;
    if (_button) {
        // Both colours are replaced, so hovering a selected button does not change its tint.
        _button->colors.normal = selected ? _selectedColor : _defaultColor;
        _button->colors.highlighted = selected ? _selectedColor : _hoveredColor;
    }
    if (text) text->color = selected ? textSelectedColor : textBaseColor;
}

void UIButtonEvents::Update() {
    Initialise();
    if (_selected) return;
    // At rest at either end there is nothing to animate.
    if (_animationIndex <= 0 && !_hovered) return;
    if (_animationIndex >= 1 && _hovered) return;
    // At speed 8 a full blend takes 1/8 of a second; leaving runs it backwards at the same rate.
    const float step = animationSpeed * scene().time().deltaTime * (_hovered ? 1.0f : -1.0f);
    _animationIndex = std::clamp(_animationIndex + step, 0.0f, 1.0f);
    ApplyAnimation();
}

// A disabled button may get no pointer-exit, so the hover is dropped here and the next showing
// starts unhovered.
void UIButtonEvents::OnDisable() {
    if (!_initialised) return;
    _animationIndex = 0;
    _hovered = false;
    ApplyAnimation();
}

void UIButtonEvents::ApplyAnimation() {
    const float t = _animationIndex;
    if (text) text->color = Color::Lerp(textBaseColor, textHoveredColor, t);
    if (image) image->color = Color::Lerp(imageBaseColor, imageHoveredColor, t);
    // Scales from the recorded size, so growth does not add up over frames: factor 1.1 at t 0.5
    // gives 1.05.
    transform().SetLocalScale(_initialButtonScale * (1.0f + (hoverGrowFactor - 1.0f) * t));
}

}  // namespace tessellon
