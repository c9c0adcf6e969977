#pragma once

#include <array>

#include "platform/engine/component.h"

namespace tessellon {

// Turns the brick-shininess setting (steps 1 to 7) into the scene's reflection intensity.
// SetReflectivity is wired to the settings store's brick-shininess event, which fires with the
// stored step at start-up and on every change.
class ReflectivityManager : public Component {
public:
    // Reflection intensity by step 1..7. Step 5, the default, is 0.9 although its label reads
    // 100%.
    static constexpr std::array<float, 7> ReflectivityValues = {0.0f, 0.25f, 0.5f, 0.75f,
                                                                0.9f, 1.25f, 1.5f};

    // The intensity of a step. A step outside 1..7 (a corrupted stored setting) is taken as the
    // nearest valid step.
    static float GetReflectivityFromSliderValue(int sliderValue);

    // Sets the reflection intensity of this component's scene; a step outside 1..7 logs a
    // warning and uses the nearest valid step.
    void SetReflectivity(int sliderValue);
};

}  // namespace tessellon
