#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace tessellon {

class Text;

// A number chosen by stepping through min..max with arrow buttons, wrapping at both ends (the
// avatar editor's eyes, mouth and hat). The text shows the number in decimal.
class RangeSelector final : public Component {
public:
    Handle<Text> text;
    int min = 1;
    int max = 1;
    Event<int> ValueUpdated;

    // max wraps to min; both show and announce the new value.
    void Next();
    void Previous();
    // Shows a value without announcing it.
    void SetValue(int value);
    int value() const { return _currentValue; }

private:
    void Show();
    int _currentValue = 1;
};

}  // namespace tessellon
