#include "session/slider_labels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/ui/widgets.h"
#include "rendering/reflectivity_manager.h"
#include "settings/user_settings.h"

namespace tessellon {

std::string PercentText(float fraction) {
    // Rounded to a tenth of a percent: 0.15f * 100 is 15.000001 in floats.
    const double percent = std::round(static_cast<double>(fraction) * 1000.0) / 10.0;
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, percent);
    if (error != std::errc()) return "0%";
    return std::string(buffer, end) + "%";
}

float UpdatePlayerScaleSliderText::GetScaleFromSliderValue(int sliderValue) {
    static constexpr std::array<float, 10> Scales = {0.15f, 0.25f, 0.5f, 0.75f, 1.0f,
                                                     1.25f, 1.5f,  2.0f, 3.0f,  5.0f};
    const int step = std::clamp(sliderValue, 1, static_cast<int>(Scales.size()));
    return Scales[static_cast<std::size_t>(step - 1)];
}

void UpdatePlayerScaleSliderText::SliderValueSet(float value) {
    if (!sliderLabel) return;
    sliderLabel->SetText(PercentText(GetScaleFromSliderValue(static_cast<int>(value))));
}

void UpdateBrickShininessSliderText::SliderValueSet(float value) {
    if (!sliderLabel) return;
    const int step = static_cast<int>(value);
    sliderLabel->SetText(
        step == 5 ? std::string("100%")
                  : PercentText(ReflectivityManager::GetReflectivityFromSliderValue(step)));
}

void UpdateBrickShininessSliderText::OnEnable() {
    if (settings) SliderValueSet(static_cast<float>(settings->BrickShininess()));
}

}  // namespace tessellon
