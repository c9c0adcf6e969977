#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/room/client/room_object.h"
#include "platform/room/protocol/room_protocol.h"

namespace tessellon {

class NetworkedObject;
class Rigidbody;

// Carries the world pose of its scene object through the room service. Only the owner sends:
// unreliably, `sendRate` times a second while the pose changes (and once reliably when it lets
// go). Every other client moves the object smoothly toward the newest pose it heard.
//
// A Rigidbody on the same object travels with the pose. The owner sends the body's velocity and
// angular velocity along with it. Every other client (all of them while nobody owns the object)
// keeps the body kinematic, so that only the owner's simulation moves it, and runs the copy
// ahead of the newest pose by those velocities for at most `maxExtrapolationSeconds`. A client
// that takes ownership gives the body back the kinematic setting it had before this transform
// held it, and the velocities last heard, so a thrown or falling body carries on. Game code
// that wants a different setting after ownership changes sets it once it owns the object.
class NetworkedTransform final : public Component {
public:
    float sendRate = 20.0f;
    // How fast a remote copy closes the gap to the newest pose (per second).
    float smoothing = 18.0f;
    // How far ahead (in time) of the newest pose a remote copy with velocities may run. Off by
    // default: running ahead carries a copy through the floor its owner's body stopped on
    // whenever poses arrive late.
    float maxExtrapolationSeconds = 0.0f;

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
    Pose CurrentPose();
    // Makes the object's body kinematic while another client (or nobody) drives it.
    void HoldBody();
    // Gives a held body back its own setting and the velocities of the newest pose.
    void ReleaseBody(bool withVelocities);
    void MoveTowardTarget();

    Handle<NetworkedObject> _object;
    std::shared_ptr<RoomObject> _roomObject;
    int _poseToken = 0;
    int _ownerToken = 0;
    // Set when the owner's pose for this slot arrives; until then the copy is left where it is.
    bool _hasTarget = false;
    double _targetReceivedAt = 0.0;
    std::size_t _slot = 0;
    double _lastSend = -1e9;
    glm::vec3 _sentPosition{0.0f};
    glm::quat _sentRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Handle<Rigidbody> _heldBody;
    bool _heldBodyWasKinematic = false;
};

}  // namespace tessellon
