/*
 * Keeps a transform in step with its networked pose, in a direction set by ownership. Each
 * LateUpdate either sends the local pose, when this client owns the object, or eases toward the
 * newest received one. While another client owns it, or nobody does, the Rigidbody is held
 * kinematic so physics does not fight the received motion. Bind must run first; OnDestroy undoes
 * its subscriptions.
 */
#include "platform/room/networked_transform.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/rigidbody.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"

namespace tessellon {

void NetworkedTransform::Bind(NetworkedObject& object, std::size_t slot) {
    _object = &object;
    _slot = slot;
    _hasTarget = false;
    _roomObject = object.sharedRoomObject();
    if (_roomObject) {
        // Only the arrival is noted here; MoveTowardTarget reads the pose itself from the room
        // object. The handler captures this, so OnDestroy must remove it.
        _poseToken =
            _roomObject->poseReceived.Add([this](RoomObject&, std::size_t received, const Pose&) {
                // The event covers all transforms of the object.
                if (received != _slot) return;
                _hasTarget = true;
                _targetReceivedAt = time().realtimeSinceStartup;
            });
        // A target from the previous owner is dropped, so the transform stays put until a new pose
        // arrives.
        _ownerToken = _roomObject->ownerChanged.Add(
            [this](RoomObject&, std::int32_t) { _hasTarget = false; });
    }
    // Before the first physics step, so a copy never falls on its own.
    if (!OwnedLocally()) HoldBody();
}

void NetworkedTransform::OnDestroy() {
    ReleaseBody(false);
    if (_roomObject) {
        _roomObject->poseReceived.Remove(_poseToken);
        _roomObject->ownerChanged.Remove(_ownerToken);
        _roomObject.reset();
    }
}

bool NetworkedTransform::OwnedLocally() const {
    auto* object = _object.Get();
    return object && object->OwnedLocally();
}

std::int32_t NetworkedTransform::OwnerId() const {
    auto* object = _object.Get();
    return object ? object->OwnerId() : NoClient;
}

void NetworkedTransform::RequestOwnership() {
    if (auto* object = _object.Get()) object->RequestOwnership();
}

void NetworkedTransform::ClearOwnership() {
    auto* object = _object.Get();
    if (!object || !object->OwnedLocally()) return;
    // The last pose goes out reliably: nobody will send a newer one.
    if (auto* connection = object->connection(); connection && connection->client()) {
        // Must come before ClearOwnership, while this client is still the owner.
        connection->client()->SendPose(*object->roomObject(), _slot, CurrentPose(), true);
    }
    object->ClearOwnership();
}

Pose NetworkedTransform::CurrentPose() {
    Pose pose;
    pose.position = transform().position();
    pose.rotation = transform().rotation();
    if (const auto* body = GetComponent<Rigidbody>()) {
        pose.hasVelocity = true;
        pose.velocity = body->velocity();
        pose.angularVelocity = body->angularVelocity();
    }
    return pose;
}

void NetworkedTransform::HoldBody() {
    Rigidbody* body = GetComponent<Rigidbody>();
    // The original kinematic flag is saved only when a body is first held. Saving it every frame
    // would read back the true set below and lose the original.
    if (body != _heldBody.Get()) {
        ReleaseBody(false);
        if (body == nullptr) return;
        _heldBody = body;
        _heldBodyWasKinematic = body->isKinematic();
    }
    if (body != nullptr) body->SetIsKinematic(true);
}

void NetworkedTransform::ReleaseBody(bool withVelocities) {
    Rigidbody* body = _heldBody.Get();
    // Cleared first, so the release LateUpdate asks for on every owned frame acts only once per
    // hold.
    _heldBody.Reset();
    if (body == nullptr) return;
    body->SetIsKinematic(_heldBodyWasKinematic);
    if (!withVelocities || _heldBodyWasKinematic || !_roomObject ||
        _slot >= _roomObject->PoseCount()) {
        return;
    }
    // On takeover the body continues with the last received velocities instead of starting from
    // rest.
    const Pose& newest = _roomObject->GetPose(_slot);
    if (!newest.hasVelocity) return;
    body->SetVelocity(newest.velocity);
    body->SetAngularVelocity(newest.angularVelocity);
}

void NetworkedTransform::LateUpdate() {
    auto* object = _object.Get();
    if (!object || !_roomObject || _roomObject->IsDestroyed()) return;
    auto* connection = object->connection();
    if (!connection || !connection->client()) return;
    RoomClient& client = *connection->client();
    if (!client.OwnedLocally(*_roomObject)) {
        HoldBody();
        MoveTowardTarget();
        return;
    }
    ReleaseBody(true);
    const double now = time().realtimeSinceStartup;
    const Pose pose = CurrentPose();
    // Compared with the last pose sent, not the last frame, so a final movement inside the send
    // interval still goes out later.
    const bool moved = pose.position != _sentPosition || pose.rotation != _sentRotation;
    // A sendRate of 20 allows a send every 0.05 seconds; rates below 1 count as 1.
    if (moved && now - _lastSend >= 1.0 / std::max(1.0f, sendRate)) {
        // Recorded only on success, so a failed send is tried again next frame.
        if (client.SendPose(*_roomObject, _slot, pose, false)) {
            _lastSend = now;
            _sentPosition = pose.position;
            _sentRotation = pose.rotation;
        }
    }
}

void NetworkedTransform::MoveTowardTarget() {
    if (!_hasTarget || _slot >= _roomObject->PoseCount()) return;
    const Pose& target = _roomObject->GetPose(_slot);
    glm::vec3 goalPosition = target.position;
    glm::quat goalRotation = glm::normalize(target.rotation);
    // With velocity 2 and a pose received 0.1 seconds ago, the goal moves 0.2 ahead. The age is
    // capped, so a silent owner does not make the copy drift on without end.
    if (target.hasVelocity && maxExtrapolationSeconds > 0.0f) {
        // The pose is as old as its trip here; the velocities say where the body is by now.
        const auto ahead =
            static_cast<float>(std::clamp(time().realtimeSinceStartup - _targetReceivedAt, 0.0,
                                          static_cast<double>(maxExtrapolationSeconds)));
        goalPosition += target.velocity * ahead;
        const float spin = glm::length(target.angularVelocity);
        // Avoids dividing by a spin near zero when forming the axis.
        if (spin > 1e-6f) {
            goalRotation = glm::normalize(
                glm::angleAxis(spin * ahead, target.angularVelocity / spin) * goalRotation);
        }
    }
    // Makes the easing independent of frame rate: with smoothing 10, one 0.02 second frame covers
    // about 18% of the distance, as do two 0.01 second frames together.
    const float step = 1.0f - std::exp(-smoothing * std::max(0.0f, time().deltaTime));
    const glm::vec3 position = glm::mix(transform().position(), goalPosition, step);
    const glm::quat rotation = glm::slerp(transform().rotation(), goalRotation, step);
    transform().SetPositionAndRotation(position, rotation);
}

}  // namespace tessellon
