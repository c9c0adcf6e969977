/*
 * Copies the pose the input system tracks for one node onto this object's local transform, from
 * both the physics and the frame update.
 */
#include "platform/xr/tracked_pose_driver.h"

#include "platform/engine/scene.h"
#include "platform/engine/transform.h"

namespace tessellon {

void TrackedPoseDriver::FixedUpdate() {
    Apply();
}

void TrackedPoseDriver::Update() {
    Apply();
}

void TrackedPoseDriver::Apply() {
    const Input* input = scene().GetSystem<Input>();
    if (!input) return;
    const TrackedPose& pose = input->GetTrackedPose(node);
    if (!pose.tracked) return;
    // Taken over even when both track flags are off, so an interactor reading jumps() still learns
    // of a jump.
    _jumps = pose.jumps;
    Transform& t = transform();
    if (trackPosition && trackRotation) {
        t.SetLocalPositionAndRotation(pose.position, pose.rotation);
    } else if (trackPosition) {
        t.SetLocalPosition(pose.position);
    } else if (trackRotation) {
        t.SetLocalRotation(pose.rotation);
    }
}

}  // namespace tessellon
