#pragma once

#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/widgets.h"

namespace tessellon {

// A slider's background drawn as a horizontal gradient: `colors` are stops spaced evenly from the
// rectangle's left edge to its right edge, blended linearly between them. With fewer than two
// stops, or on a back end without gradients, the Image colour shows (the picker keeps it at the
// middle stop); a button on the same object tints the stops as it tints the colour.
class GradientImage : public Image {
public:
    std::vector<Color> colors;
};

// A colour chosen with three sliders for hue, saturation and value (each 0..1; hue goes round the
// colour circle from red). Each slider's background shows what its own slider would give with the
// other two values as they are, so the gradients follow every change of the others.
//
// A slider change (a knob dragged, a value set on the slider) updates the colour and fires
// `onColorChanged` with the new opaque colour. The *WithoutNotify setters put the values into the
// sliders (whose own value events still fire, so knobs bound to them move) without firing
// `onColorChanged`. Values outside 0..1 are clamped; a value that is not a number counts as 0.
class ColorPicker : public Component {
public:
    static constexpr int HueStops = 7;

    Handle<Slider> hueSlider;
    Handle<Slider> saturationSlider;
    Handle<Slider> valueSlider;
    Handle<GradientImage> hueGradient;
    Handle<GradientImage> saturationGradient;
    Handle<GradientImage> valueGradient;
    // The tracks put value 1 at their left end (the picker menu's knobs do): the gradients then
    // run from 1 on the left down to 0 on the right.
    bool highValuesOnLeft = false;

    Event<const Color&> onColorChanged;

    const Hsv& hsv() const { return _hsv; }
    Color color() const { return Color::HSVToRGB(_hsv, false); }

    // Sets the sliders and fires onColorChanged once.
    void SetHsv(const Hsv& hsv);
    void SetHsvWithoutNotify(const Hsv& hsv);
    // The colour's hue, saturation and value (alpha ignored).
    void SetColorWithoutNotify(const Color& color);

    // Subscribes to the three sliders (again after they were replaced) and reads their values;
    // Awake calls it.
    void Bind();

    void Awake() override { Bind(); }
    void OnDestroy() override;

private:
    void SliderChanged();
    void PutIntoSliders(const Hsv& hsv);
    void UpdateGradients();
    void Unbind();

    Hsv _hsv;
    // Set while the picker writes its own sliders, so that their events do not loop back.
    bool _writingSliders = false;
    struct Binding {
        Handle<Slider> slider;
        Event<float>::Token token = 0;
    };
    Binding _bindings[3];
};

}  // namespace tessellon
