#pragma once

namespace tessellon {

// Scene-wide lighting values the back end applies to every draw.
struct RenderSettings {
    // Multiplies the environment reflections on shiny surfaces: 0 switches them off, 1 is the
    // environment as it is; values above 1 brighten them.
    float reflectionIntensity = 1.0f;
};

}  // namespace tessellon
