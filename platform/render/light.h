#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace tessellon {

class RenderSystem;

// A directional light: it shines along its transform's forward axis. The first enabled light
// (in the order they were enabled) lights the scene, with its ambient colour as the light that
// comes from everywhere; switching lights on and off is how the scene changes its lighting
// set-up (the main area's and the tutorial's). With none enabled the render settings' default
// light is used.
class Light : public Component {
public:
    ~Light() override;

    Color color{1.0f, 0.97f, 0.92f, 1.0f};
    float intensity = 1.0f;
    Color ambientColor{0.36f, 0.38f, 0.42f, 1.0f};

    // Unit vector from the scene towards the light.
    glm::vec3 DirectionToLight() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;
    RenderSystem* _system = nullptr;
};

}  // namespace tessellon
