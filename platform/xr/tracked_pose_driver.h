#pragma once

#include "platform/engine/component.h"
#include "platform/input/input.h"

namespace tessellon {

// Moves its object (the head or a controller, a child of the rig's origin) to the pose the
// input system tracks for its node: the local pose becomes the tracked pose, before every
// physics step and before the frame's other updates (it should be made before the components
// that read the hands). A node that was never reported leaves the object where the scene put
// it.
class TrackedPoseDriver final : public Component {
public:
    TrackedNode node = TrackedNode::Head;
    bool trackPosition = true;
    bool trackRotation = true;

    // How often the node's pose was set outright so far (see TrackedPose::jumps).
    unsigned jumps() const { return _jumps; }

    void FixedUpdate() override;
    void Update() override;
    // Applies the tracked pose now.
    void Apply();

private:
    unsigned _jumps = 0;
};

}  // namespace tessellon
