#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/color.h"

namespace tessellon {

// Scene-wide lighting values the back end applies to every draw.
struct RenderSettings {
    // Multiplies the environment reflections on shiny surfaces: 0 switches them off, 1 is the
    // environment as it is; values above 1 brighten them.
    float reflectionIntensity = 1.0f;
    // The light used while no Light component is enabled: a sun from above and in front.
    glm::vec3 defaultDirectionToLight{0.35f, 0.85f, -0.4f};
    Color defaultLightColor{1.0f, 0.97f, 0.92f, 1.0f};
    Color defaultAmbientColor{0.36f, 0.38f, 0.42f, 1.0f};
};

// How finely the back end draws. The quality levels are fixed sets of these; the render scale
// (the eye texture resolution scale of a headset) is set on its own.
struct QualitySettings {
    // Samples per pixel: 1 is no multisampling.
    int msaaSamples = 4;
    // The drawing resolution relative to the target's; the result is scaled to the target.
    float renderScale = 1.0f;

    // Level 0 is the standalone headset's (no multisampling), 1 to 5 add samples; a level
    // outside 0..5 is taken as the nearest one.
    static QualitySettings ForLevel(int level, float renderScale = 1.0f);
    static constexpr int HighestLevel = 5;
};

inline QualitySettings QualitySettings::ForLevel(int level, float renderScale) {
    constexpr int Samples[HighestLevel + 1] = {1, 2, 2, 4, 4, 8};
    const int clamped = level < 0 ? 0 : (level > HighestLevel ? HighestLevel : level);
    QualitySettings settings;
    settings.msaaSamples = Samples[clamped];
    settings.renderScale = renderScale;
    return settings;
}

}  // namespace tessellon
