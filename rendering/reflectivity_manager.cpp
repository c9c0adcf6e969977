/*
 * Clamps a slider step into the range of the intensity table, looks up its value and writes that
 * into the render settings of the component's own scene.
 */
#include "rendering/reflectivity_manager.h"

#include <algorithm>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/render_system.h"

namespace tessellon {
namespace {
constexpr int Steps = static_cast<int>(ReflectivityManager::ReflectivityValues.size());
}

float ReflectivityManager::GetReflectivityFromSliderValue(int sliderValue) {
    // Steps count from 1 and the table from 0: step 5 reads index 4, 0.9, while 12 becomes step 7.
    const int step = std::clamp(sliderValue, 1, Steps);
    return ReflectivityValues[static_cast<std::size_t>(step - 1)];
}

void ReflectivityManager::SetReflectivity(int sliderValue) {
    if (sliderValue < 1 || sliderValue > Steps) {
        Log::Warning("Brick shininess step " + std::to_string(sliderValue) +
                     " is outside 1 to 7; using the nearest step");
    }
    RenderSystem::Of(scene()).settings().reflectionIntensity =
        GetReflectivityFromSliderValue(sliderValue);
}

}  // namespace tessellon
