/*
 * Places the player by moving the tracking origin, never the camera, whose world position serves
 * as the target offset or the pivot.
 */
#include "platform/xr/xr_rig.h"

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/transform.h"

namespace tessellon {

glm::vec3 XRRig::cameraPosition() const {
    const GameObject* camera = cameraGameObject.Get();
    return camera ? camera->transform().position() : transform().position();
}

void XRRig::MoveCameraToWorldLocation(const glm::vec3& position) {
    Transform& o = origin();
    // With the camera at (1, 2, 0) and the target at (5, 2, 0), the origin shifts by (4, 0, 0) and
    // carries the camera along.
    o.SetPosition(o.position() + (position - cameraPosition()));
}

void XRRig::RotateAroundCameraUsingOriginUp(float degrees) {
    RotateAroundCameraPosition(origin().up(), degrees);
}

bool XRRig::RotateAroundCameraPosition(const glm::vec3& axis, float degrees) {
    const float length = glm::length(axis);
    // The negated comparison also rejects a NaN length before the division below.
    if (!(length > 1e-6f)) return false;
    const glm::quat turn = math::AngleAxis(degrees, axis / length);
    const glm::vec3 pivot = cameraPosition();
    Transform& o = origin();
    // Turning both the offset and the rotation keeps the camera on the pivot.
    o.SetPositionAndRotation(pivot + turn * (o.position() - pivot), turn * o.rotation());
    return true;
}

glm::vec3 XRRig::WorldToTrackingPosition(const glm::vec3& position) const {
    return origin().InverseTransformPoint(position);
}

glm::quat XRRig::WorldToTrackingRotation(const glm::quat& rotation) const {
    return glm::normalize(glm::inverse(origin().rotation()) * rotation);
}

}  // namespace tessellon
