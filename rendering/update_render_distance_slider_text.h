#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Text;

// The render-distance slider's label: "1 chunk", "{n} chunks", or "Unlimited" at 21.
class UpdateRenderDistanceSliderText final : public Component {
public:
    Handle<Text> sliderLabel;

    // Bound to the slider; the value is cut to a whole number toward zero.
    void SliderValueSet(float value);
    static std::string LabelFor(int distance);
};

}  // namespace tessellon
