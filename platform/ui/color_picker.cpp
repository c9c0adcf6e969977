/*
 * Keeps one hue, saturation and value triple in step with three sliders and the gradients behind
 * them. Changes come in two ways: from a slider, whose event makes the picker read the sliders
 * again, or from a setter, which writes the sliders under a flag that mutes those events. Both
 * paths rebuild the gradients; a slider change and SetHsv then also fire the colour event.
 */
#include "platform/ui/color_picker.h"

#include <cmath>

namespace tessellon {
namespace {

float Clamped(float value) {
    // Infinity gives 1; minus infinity and NaN give 0, since NaN > 0 is false.
    if (!std::isfinite(value)) return value > 0 ? 1.0f : 0.0f;
    return value < 0 ? 0.0f : (value > 1 ? 1.0f : value);
}

Hsv ClampedHsv(const Hsv& hsv) {
    return {Clamped(hsv.h), Clamped(hsv.s), Clamped(hsv.v)};
}

// The stops from value 0 to value 1 of one slider, in the order the track shows them.
void Fill(GradientImage* image, std::vector<Color> stops, bool highValuesOnLeft) {
    if (!image) return;
    if (highValuesOnLeft) std::reverse(stops.begin(), stops.end());
    image->colors = std::move(stops);
    const std::size_t n = image->colors.size();
    // The plain colour is the middle of the track: stop 3 of seven, or the even blend of stops 0
    // and 1 of two.
    image->color = n % 2 == 1 ? image->colors[n / 2]
                              : Color::Lerp(image->colors[n / 2 - 1], image->colors[n / 2], 0.5f);
}

}  // namespace

void ColorPicker::Bind() {
    Unbind();
    Handle<Slider>* sliders[3] = {&hueSlider, &saturationSlider, &valueSlider};
    const Handle<ColorPicker> self(this);
    for (int i = 0; i < 3; ++i) {
        Binding& binding = _bindings[i];
        // The binding keeps its own handle, so Unbind still reaches the slider subscribed to after
        // the public handle has been pointed at another.
        binding.slider = *sliders[i];
        if (Slider* slider = binding.slider.Get()) {
            binding.token = slider->onValueChanged.Subscribe([self](float) {
                if (self) self->SliderChanged();
            });
        }
    }
    // A missing slider leaves its part of the colour as it was.
    _hsv = ClampedHsv({hueSlider ? hueSlider->value() : _hsv.h,
                       saturationSlider ? saturationSlider->value() : _hsv.s,
                       valueSlider ? valueSlider->value() : _hsv.v});
    UpdateGradients();
}

void ColorPicker::Unbind() {
    for (Binding& binding : _bindings) {
        if (Slider* slider = binding.slider.Get())
            slider->onValueChanged.Unsubscribe(binding.token);
        binding = {};
    }
}

void ColorPicker::OnDestroy() {
    Unbind();
}

void ColorPicker::SetHsv(const Hsv& hsv) {
    SetHsvWithoutNotify(hsv);
    onColorChanged.Fire(color());
}

void ColorPicker::SetHsvWithoutNotify(const Hsv& hsv) {
    _hsv = ClampedHsv(hsv);
    PutIntoSliders(_hsv);
    UpdateGradients();
}

void ColorPicker::SetColorWithoutNotify(const Color& color) {
    SetHsvWithoutNotify(Color::RGBToHSV(color));
}

void ColorPicker::PutIntoSliders(const Hsv& hsv) {
    // `hsv` refers to _hsv itself here. Were the events let through, writing the hue would make
    // SliderChanged read the old saturation and value back into _hsv, and those would then go into
    // the other sliders.
    _writingSliders = true;
    if (hueSlider) hueSlider->SetValue(hsv.h);
    if (saturationSlider) saturationSlider->SetValue(hsv.s);
    if (valueSlider) valueSlider->SetValue(hsv.v);
    _writingSliders = false;
}

void ColorPicker::SliderChanged() {
    if (_writingSliders) return;
    _hsv = ClampedHsv({hueSlider ? hueSlider->value() : _hsv.h,
                       saturationSlider ? saturationSlider->value() : _hsv.s,
                       valueSlider ? valueSlider->value() : _hsv.v});
    UpdateGradients();
    onColorChanged.Fire(color());
}

void ColorPicker::UpdateGradients() {
    std::vector<Color> hue;
    // Seven stops put hue at 0, 1/6, 2/6 and so on to 1, the corners between which RGB changes
    // linearly, so blending between stops loses nothing.
    for (int i = 0; i < HueStops; ++i) {
        hue.push_back(
            Color::HSVToRGB(static_cast<float>(i) / (HueStops - 1), _hsv.s, _hsv.v, false));
    }
    Fill(hueGradient.Get(), std::move(hue), highValuesOnLeft);
    Fill(saturationGradient.Get(),
         {Color::HSVToRGB(_hsv.h, 0, _hsv.v, false), Color::HSVToRGB(_hsv.h, 1, _hsv.v, false)},
         highValuesOnLeft);
    Fill(valueGradient.Get(),
         {Color::HSVToRGB(_hsv.h, _hsv.s, 0, false), Color::HSVToRGB(_hsv.h, _hsv.s, 1, false)},
         highValuesOnLeft);
}

}  // namespace tessellon
