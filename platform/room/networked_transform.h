#pragma once

#include <cstdint>
#include <functional>

#include <memory>
#include "platform/engine/component.h"
#include "platform/engine/object.h"

#include "platform/room/client/room_object.h"
#include "platform/room/protocol/room_protocol.h"

namespace tessellon {

class NetworkedObject;

// Carries the world pose of its scene object through the room service. Only the owner sends:
// unreliably, `sendRate` times a second while the pose changes (and once reliably when it lets
// go). Every other client moves the object smoothly toward the newest pose it heard and keeps
// its rigid body kinematic.
//
// A rigid body is reached through the two optional hooks, so that this layer does not depend on
// the physics layer: `setKinematic` is called with true while another client (or nobody) drives
// the pose, and `readVelocity` adds the body's velocities to what the owner sends.
class NetworkedTransform final : public Component {
public:
    float sendRate = 20.0f;
    // How fast a remote copy closes the gap to the newest pose (per second).
    float smoothing = 18.0f;
    std::function<void(bool kinematic)> setKinematic;
    std::function<void(glm::vec3& velocity, glm::vec3& angularVelocity)> readVelocity;

    void RequestOwnership();
    void ClearOwnership();
    bool OwnedLocally() const;
    // -1 for none.
    std::int32_t OwnerId() const;
    // The slot of this transform in its networked object (hierarchy order).
    std::size_t slot() const { return _slot; }

    void LateUpdate() override;
    void OnDestroy() override;

private:
    friend class RoomConnection;

    void Bind(NetworkedObject& object, std::size_t slot);
    void ApplyKinematic(bool kinematic);
    Pose CurrentPose();

    Handle<NetworkedObject> _object;
    std::shared_ptr<RoomObject> _roomObject;
    int _poseToken = 0;
    int _ownerToken = 0;
    // Set when the owner's pose for this slot arrives; until then the copy is left where it is.
    bool _hasTarget = false;
    std::size_t _slot = 0;
    double _lastSend = -1e9;
    glm::vec3 _sentPosition{0.0f};
    glm::quat _sentRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool _kinematicApplied = false;
    bool _lastKinematic = false;
};

}  // namespace tessellon
