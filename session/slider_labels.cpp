/*
 * Turns slider steps into percentage texts for two settings labels. Each label takes the step as a
 * float, cuts it to a whole step, asks the class that owns the setting for its factor and formats
 * that with PercentText.
 */
#include "session/slider_labels.h"

#include <charconv>
#include <cmath>

#include "movement/adjust_player_scale.h"
#include "platform/ui/widgets.h"
#include "rendering/reflectivity_manager.h"
#include "settings/user_settings.h"

namespace tessellon {

std::string PercentText(float fraction) {
    // Rounded to a tenth of a percent: 0.15f * 100 is 15.000001 in floats.
    const double percent = std::round(static_cast<double>(fraction) * 1000.0) / 10.0;
    char buffer[32];
    // Without a precision argument this gives the shortest exact form, so 1.125 reads "112.5%" and
    // 0.15 reads "15%".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, percent);
    if (error != std::errc()) return "0%";
    // to_chars writes no terminating zero, so the end pointer marks the length.
    return std::string(buffer, end) + "%";
}

float UpdatePlayerScaleSliderText::GetScaleFromSliderValue(int sliderValue) {
    return AdjustPlayerScale::GetScaleFromSliderValue(sliderValue);
}

void UpdatePlayerScaleSliderText::SliderValueSet(float value) {
    if (!sliderLabel) return;
    sliderLabel->SetText(PercentText(GetScaleFromSliderValue(static_cast<int>(value))));
}

void UpdateBrickShininessSliderText::SliderValueSet(float value) {
    if (!sliderLabel) return;
    const int step = static_cast<int>(value);
    // Step 5 is the reference step and reads 100% whatever intensity the manager gives for it.
    sliderLabel->SetText(
        step == 5 ? std::string("100%")
                  : PercentText(ReflectivityManager::GetReflectivityFromSliderValue(step)));
}

void UpdateBrickShininessSliderText::OnEnable() {
    if (settings) SliderValueSet(static_cast<float>(settings->BrickShininess()));
}

}  // namespace tessellon
