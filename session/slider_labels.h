#pragma once

#include <string>

#include "platform/engine/component.h"

namespace tessellon {

class Text;
class UserSettings;

// The player-scale slider's label: the step's scale factor as a percentage ("100%" for step 5).
class UpdatePlayerScaleSliderText final : public Component {
public:
    Handle<Text> sliderLabel;
    void SliderValueSet(float value);
    // The scale factor of a slider step 1 to 10 (clamped): 0.15 for the smallest builder, 5 for
    // the giant.
    static float GetScaleFromSliderValue(int sliderValue);
};

// The brick-shininess slider's label: the reflection intensity of the step as a percentage;
// the default step 5 reads 100%.
class UpdateBrickShininessSliderText final : public Component {
public:
    Handle<Text> sliderLabel;
    Handle<UserSettings> settings;
    void SliderValueSet(float value);
    void OnEnable() override;
};

// "{0}%" with the percentage in the shortest form ("15%", "112.5%").
std::string PercentText(float fraction);

}  // namespace tessellon
