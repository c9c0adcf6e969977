/*
 * Builds the view and projection matrices on demand from the transform and the lens fields, and
 * ties registration with the render system to the component being enabled.
 */
#include "platform/render/camera.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/render_system.h"

namespace tessellon {

Camera::~Camera() {
    if (_system) _system->Unregister(*this);
}

glm::mat4 Camera::ViewMatrix() const {
    const Transform& t = transform();
    const glm::vec3 eye = t.position();
    return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    const float nearPlane = std::max(nearClipPlane, 1e-5f);
    // Far must stay beyond near or the projection divides by zero: near 0.01 with far 0 gives far
    // 0.01001.
    const float farPlane = std::max(farClipPlane, nearPlane * 1.001f);
    const float fov = std::clamp(fieldOfView, 1.0f, 179.0f);
    // A zero, negative or NaN aspect is taken as 1.
    return glm::perspectiveLH_NO(glm::radians(fov), aspect > 0.0f ? aspect : 1.0f, nearPlane,
                                 farPlane);
}

void Camera::OnEnable() {
    if (auto* system = scene().GetSystem<RenderSystem>()) system->Register(*this);
}

void Camera::OnDisable() {
    if (_system) _system->Unregister(*this);
}

}  // namespace tessellon
