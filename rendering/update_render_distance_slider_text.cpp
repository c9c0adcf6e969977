/*
 * Cuts the slider's value to a whole number and puts the matching wording on the label.
 */
#include "rendering/update_render_distance_slider_text.h"

#include <cmath>

#include "platform/ui/widgets.h"
#include "rendering/chunked_renderer.h"

namespace tessellon {

std::string UpdateRenderDistanceSliderText::LabelFor(int distance) {
    if (distance == 1) return "1 chunk";
    if (distance == ChunkedRenderer::UnlimitedRenderDistance) return "Unlimited";
    return std::to_string(distance) + " chunks";
}

void UpdateRenderDistanceSliderText::SliderValueSet(float value) {
    // Casting NaN or infinity to int is undefined, so both become 0 and read "0 chunks".
    const int distance = std::isfinite(value) ? static_cast<int>(value) : 0;
    if (Text* label = sliderLabel.Get()) label->SetText(LabelFor(distance));
}

}  // namespace tessellon
