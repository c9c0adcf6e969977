/*
 * Holds the values of three settings controls and redraws them after each change: a stepped
 * slider, a number that wraps around, and a two-button switch. User input goes through methods
 * that fire an event, while the stored setting is shown through methods that do not, so opening a
 * page does not write settings back. The slider and the switch also remember whether a value was
 * given before Start, so that Start does not replace it with the default.
 */
#include "session/slider_control.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/ui/widgets.h"
#include "session/ui_button_events.h"

namespace tessellon {

std::string CustomSliderLabels::LabelFor(std::int32_t value, std::int32_t min) const {
    // Widened to 64 bits so the subtraction cannot overflow. With min 1, value 3 gives index 2,
    // the third label.
    const std::int64_t index = static_cast<std::int64_t>(value) - min;
    if (index < 0 || index >= static_cast<std::int64_t>(labels.size()))
        return std::to_string(value);
    return labels[static_cast<std::size_t>(index)];
}

void SliderControl::Start() {
    if (!_started) _value = initialValue;
    _started = true;
    ReRenderSlider();
}

void SliderControl::Increment() {
    // At max nothing fires, so listeners hear of real steps only.
    if (_value < max) {
        ++_value;
        valueUpdated.Fire(_value);
    }
    ReRenderSlider();
}

void SliderControl::Decrement() {
    if (_value > min) {
        --_value;
        valueUpdated.Fire(_value);
    }
    ReRenderSlider();
}

void SliderControl::SetValue(std::int32_t value) {
    _started = true;  // a value set before the start is not replaced by initialValue
    // std::clamp requires min <= max.
    _value = std::clamp(value, min, max);
    valueUpdated.Fire(_value);
    ReRenderSlider();
}

void SliderControl::SetValueWithoutNotify(std::int32_t value) {
    _started = true;
    _value = std::clamp(value, min, max);
    ReRenderSlider();
}

void SliderControl::ReRenderSlider() {
    for (std::size_t k = 0; k < markerImages.size(); ++k) {
        // Marker k stands for the step from min + k to min + k + 1. With min 0 and value 3,
        // markers 0, 1 and 2 are filled; at min none is.
        if (Image* marker = markerImages[k].Get())
            marker->color =
                min + static_cast<std::int32_t>(k) < _value ? filledColor : unfilledColor;
    }
    if (!text) return;
    if (const auto* labels = GetComponent<CustomSliderLabels>()) {
        text->SetText(labels->LabelFor(_value, min));
    } else {
        text->SetText(std::to_string(_value));
    }
}

void RangeSelector::Next() {
    // Wraps from the top to the bottom: with range 1 to 4, 4 is followed by 1.
    _currentValue = _currentValue >= max ? min : _currentValue + 1;
    Show();
    ValueUpdated.Fire(_currentValue);
}

void RangeSelector::Previous() {
    _currentValue = _currentValue <= min ? max : _currentValue - 1;
    Show();
    ValueUpdated.Fire(_currentValue);
}

void RangeSelector::SetValue(std::int32_t value) {
    _currentValue = value;
    Show();
}

void RangeSelector::Show() {
    if (text) text->SetText(std::to_string(_currentValue));
}

void OnOffControl::Start() {
    // The switch starts as on unless SetValueWithoutNotify came first.
    if (!_initialized) _on = true;
    _initialized = true;
    UpdateButtons();
}

void OnOffControl::OnEnable() {
    // Before the first Start or set value there is nothing settled to show; Start draws it then.
    if (_initialized) UpdateButtons();
}

void OnOffControl::ToggleChanged(bool on) {
    // Pressing the half that is already lit ends here.
    if (on == _on) return;
    _on = on;
    valueUpdated.Fire(on);
    UpdateButtons();
}

void OnOffControl::SetValueWithoutNotify(bool on) {
    _on = on;
    _initialized = true;
    UpdateButtons();
}

void OnOffControl::UpdateButtons() {
    if (onButton) onButton->SetSelected(_on);
    if (offButton) offButton->SetSelected(!_on);
}

}  // namespace tessellon
