#pragma once

#include <string>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace tessellon {

// A text on a menu or in the world. The stored text keeps its rich-text tags ("<mspace=...>",
// "<b>"); `PlainText` drops them for drawing back ends without rich text and for tests.
class Text : public Component {
public:
    enum class HorizontalAlignment { Left, Center, Right };
    enum class VerticalAlignment { Top, Middle, Bottom };

    const std::string& text() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    std::string PlainText() const;

    Color color{1, 1, 1, 1};
    float fontSize = 36;
    // How a back end places the text in its rectangle (UiRect): wrapped at its width unless
    // wordWrap is off, cut at its edges.
    HorizontalAlignment horizontalAlignment = HorizontalAlignment::Left;
    VerticalAlignment verticalAlignment = VerticalAlignment::Top;
    bool wordWrap = true;

private:
    std::string _text;
};

// A button's background colours in its states, as the UI draws them (multiplied into the
// colour of its image, an Image on the same object).
struct ButtonColors {
    Color normal{1, 1, 1, 1};
    Color highlighted{0.96f, 0.96f, 0.96f, 1};
    Color pressed{0.78f, 0.78f, 0.78f, 1};
    Color selected{0.96f, 0.96f, 0.96f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
};

// A button: clicks reach the listeners only while it is interactable and active.
class Button : public Component {
public:
    bool interactable = true;
    ButtonColors colors;
    // Drawn in its pressed colour (a pointer or a finger is down on it).
    bool pressedLook = false;
    // Drawn in its highlighted colour (a pointer is over it).
    bool highlightedLook = false;
    Event<> onClick;
    // What a pointer or a touch does; ignored when not interactable or inactive.
    void Click();
};

// A two-state switch. `SetIsOnWithoutNotify` changes the state without firing the event. Drawn
// as a box in its rectangle's left part, with a check mark while on.
class Toggle : public Component {
public:
    Color boxColor{1, 1, 1, 1};
    Color checkColor{0.15f, 0.55f, 0.25f, 1};
    bool isOn() const { return _isOn; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { _isOn = on; }
    bool interactable = true;
    Event<bool> onValueChanged;

private:
    bool _isOn = false;
};

// A value between minValue and maxValue, optionally whole numbers only. Values are clamped (and
// rounded for whole numbers) before they are stored or announced. Drawn as a track across its
// rectangle, filled up to the value, with a handle at the value.
class Slider : public Component {
public:
    Color trackColor{0.3f, 0.3f, 0.33f, 1};
    Color fillColor{0.3f, 0.6f, 0.95f, 1};
    Color handleColor{1, 1, 1, 1};
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    Event<float> onValueChanged;

    float value() const { return _value; }
    void SetValue(float value);
    void SetValueWithoutNotify(float value) { _value = Constrain(value); }
    // 0..1 between minValue and maxValue.
    float normalizedValue() const;

private:
    float Constrain(float value) const;
    float _value = 0;
};

// A picture or a coloured panel: a rectangle in `color`, or the Picture at the resource path
// `sprite` tinted by `color` (a sprite without a picture in the resources shows as the flat
// colour).
class Image : public Component {
public:
    Color color{1, 1, 1, 1};
    std::string sprite;  // resource path, may be empty
};

}  // namespace tessellon
