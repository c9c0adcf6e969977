/*
 * Steps a number through an inclusive range, then updates the text before telling the listeners.
 */
#include "avatars/range_selector.h"

#include <string>

#include "platform/ui/widgets.h"

namespace tessellon {

void RangeSelector::Next() {
    _currentValue = _currentValue >= max ? min : _currentValue + 1;
    Show();
    ValueUpdated.Fire(_currentValue);
}

void RangeSelector::Previous() {
    _currentValue = _currentValue <= min ? max : _currentValue - 1;
    Show();
    ValueUpdated.Fire(_currentValue);
}

// The value isn't clamped: with a range of 1 to 5, 9 is shown as it is, and Next then wraps to 1.
void RangeSelector::SetValue(int value) {
    _currentValue = value;
    Show();
}

void RangeSelector::Show() {
    if (text) text->SetText(std::to_string(_currentValue));
}

}  // namespace tessellon
