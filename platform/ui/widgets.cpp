/*
 * Decides how a text sheds its tags and how a button, toggle and slider change and notify. State
 * is stored before its event fires, so a listener reading the widget sees the new value.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"

namespace tessellon {

// "<b>Hi</b> 1 < 2" gives "Hi 1 < 2": the last '<' has no '>' after it and stays.
std::string Text::PlainText() const {
    std::string plain;
    plain.reserve(_text.size());
    for (size_t i = 0; i < _text.size(); ++i) {
        if (_text[i] == '<') {
            const size_t close = _text.find('>', i);
            // Only well-formed tags are dropped; a lone '<' is text.
            if (close != std::string::npos && close > i + 1 && _text.find('<', i + 1) > close) {
                i = close;
                continue;
            }
        }
        plain += _text[i];
    }
    return plain;
}

void Button::Click() {
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.Fire();
}

void Toggle::SetIsOn(bool on) {
    if (_isOn == on) return;
    _isOn = on;
    onValueChanged.Fire(on);
}

float Slider::Constrain(float value) const {
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    // NaN would pass through the clamp, so a value that is not finite becomes the lower limit.
    if (!std::isfinite(value)) value = lo;
    value = std::clamp(value, lo, hi);
    if (wholeNumbers) value = std::round(value);
    return value;
}

void Slider::SetValue(float value) {
    const float constrained = Constrain(value);
    // Compared after constraining, so dragging on past an end fires nothing more.
    if (constrained == _value) return;
    _value = constrained;
    onValueChanged.Fire(_value);
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    return (_value - minValue) / (maxValue - minValue);
}

}  // namespace tessellon
