#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace tessellon {

class Image;
class Text;

// Texts for the values of a stepped slider, one per value from the slider's min to its max.
class CustomSliderLabels final : public Component {
public:
    std::vector<std::string> labels;
    // The label of a value of a slider whose min is `min`; the value itself when there is none.
    std::string LabelFor(std::int32_t value, std::int32_t min) const;
};

// A slider of whole steps between min and max drawn as a row of markers, filled up to the
// value, with minus and plus buttons; an optional text shows the value (or its custom label).
class SliderControl final : public Component {
public:
    std::int32_t min = 0;
    std::int32_t max = 10;
    std::int32_t initialValue = 0;
    std::vector<Handle<Image>> markerImages;  // one per step from min to max - 1
    Color filledColor{1, 1, 1, 1};
    Color unfilledColor{0.3f, 0.3f, 0.3f, 1};
    Handle<Text> text;
    Event<std::int32_t> valueUpdated;

    void Increment();
    void Decrement();
    // Stores the value clamped to [min, max] and fires valueUpdated, also when unchanged.
    void SetValue(std::int32_t value);
    // Shows a value without firing (the stored setting when its page opens).
    void SetValueWithoutNotify(std::int32_t value);
    std::int32_t GetValue() const { return _value; }
    void ReRenderSlider();

    void Start() override;

private:
    std::int32_t _value = 0;
    bool _started = false;
};

// A number that cycles between min and max with next and previous buttons.
class RangeSelector final : public Component {
public:
    Handle<Text> text;
    std::int32_t min = 0;
    std::int32_t max = 0;
    Event<std::int32_t> ValueUpdated;

    void Next();
    void Previous();
    // Stores and shows the value without firing.
    void SetValue(std::int32_t value);
    std::int32_t value() const { return _currentValue; }

private:
    void Show();
    std::int32_t _currentValue = 0;
};

class UIButtonEvents;

// An on/off switch of two buttons; the lit one is marked selected.
class OnOffControl final : public Component {
public:
    Handle<UIButtonEvents> onButton;
    Handle<UIButtonEvents> offButton;
    Event<bool> valueUpdated;

    // Bound to the two buttons (true for on, false for off); fires only on a change.
    void ToggleChanged(bool on);
    // Shows a value without firing (the stored setting when its page opens).
    void SetValueWithoutNotify(bool on);
    bool isOn() const { return _on; }

    void Start() override;
    void OnEnable() override;

private:
    void UpdateButtons();
    bool _on = true;
    bool _initialized = false;
};

}  // namespace tessellon
