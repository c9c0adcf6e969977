#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class GameObject;
class Transform;

// The player's rig: this object is the origin of tracking space, and the head (the camera) and
// the two hands are children of it whose local poses are the tracked ones (TrackedPoseDriver).
// Moving or turning the rig moves the player; the tracked objects keep their poses in it.
class XRRig final : public Component {
public:
    Handle<GameObject> cameraGameObject;
    Handle<Transform> leftHand;
    Handle<Transform> rightHand;

    Transform& origin() const { return transform(); }
    // The camera's world position (the origin's when there is no camera).
    glm::vec3 cameraPosition() const;

    // Moves the origin so that the camera stands at the point.
    void MoveCameraToWorldLocation(const glm::vec3& position);
    // Turns the origin about the camera's position around the origin's up axis; degrees,
    // clockwise seen from above for positive values.
    void RotateAroundCameraUsingOriginUp(float degrees);
    // Turns the origin about the camera's position around a world axis (a zero axis does
    // nothing and returns false).
    bool RotateAroundCameraPosition(const glm::vec3& axis, float degrees);

    // A world pose as a tracked pose: relative to the origin.
    glm::vec3 WorldToTrackingPosition(const glm::vec3& position) const;
    glm::quat WorldToTrackingRotation(const glm::quat& rotation) const;
};

}  // namespace tessellon
