#pragma once

#include <glm/mat4x4.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace tessellon {

class RenderSystem;

// A point of view the scene is drawn from: the head of the rig, a screenshot, a test picture.
// Looks along its transform's forward axis (+z) with +y up, in the engine's left-handed frame;
// the transform's scale is ignored. Enabled cameras are known to the render system, which hands
// them to its back end every frame; the back end decides which target each one draws into.
class Camera : public Component {
public:
    ~Camera() override;

    // Vertical field of view in degrees.
    float fieldOfView = 90.0f;
    // Nothing nearer than this (metres) is drawn; the player scale multiplies it.
    float nearClipPlane = 0.01f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{0.53f, 0.70f, 0.88f, 1.0f};
    // Cameras draw in increasing depth order.
    int depth = 0;
    // How far the edges of this view are darkened (the comfort vignette): 0 not at all, 1 all
    // but a small centre. Values outside 0..1 are taken as the nearest end.
    float vignetteStrength = 0.0f;

    // World to camera.
    glm::mat4 ViewMatrix() const;
    // Camera to clip space for a target of this width / height; depth maps to -1..1.
    glm::mat4 ProjectionMatrix(float aspect) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;
    RenderSystem* _system = nullptr;
};

}  // namespace tessellon
