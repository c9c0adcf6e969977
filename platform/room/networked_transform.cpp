#include "platform/room/networked_transform.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"

namespace tessellon {

void NetworkedTransform::Bind(NetworkedObject& object, std::size_t slot) {
    _object = &object;
    _slot = slot;
    _hasTarget = false;
    _roomObject = object.sharedRoomObject();
    if (_roomObject) {
        _poseToken =
            _roomObject->poseReceived.Add([this](RoomObject&, std::size_t received, const Pose&) {
                if (received == _slot) _hasTarget = true;
            });
        _ownerToken = _roomObject->ownerChanged.Add(
            [this](RoomObject&, std::int32_t) { _hasTarget = false; });
    }
}

void NetworkedTransform::OnDestroy() {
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
        connection->client()->SendPose(*object->roomObject(), _slot, CurrentPose(), true);
    }
    object->ClearOwnership();
}

Pose NetworkedTransform::CurrentPose() {
    Pose pose;
    pose.position = transform().position();
    pose.rotation = transform().rotation();
    if (readVelocity) {
        pose.hasVelocity = true;
        readVelocity(pose.velocity, pose.angularVelocity);
    }
    return pose;
}

void NetworkedTransform::ApplyKinematic(bool kinematic) {
    if (!setKinematic || (_kinematicApplied && _lastKinematic == kinematic)) return;
    _kinematicApplied = true;
    _lastKinematic = kinematic;
    setKinematic(kinematic);
}

void NetworkedTransform::LateUpdate() {
    auto* object = _object.Get();
    if (!object || !_roomObject || _roomObject->IsDestroyed()) return;
    auto* connection = object->connection();
    if (!connection || !connection->client()) return;
    RoomClient& client = *connection->client();
    const bool owner = client.OwnedLocally(*_roomObject);
    ApplyKinematic(!owner);
    if (owner) {
        const double now = time().realtimeSinceStartup;
        const Pose pose = CurrentPose();
        const bool moved = pose.position != _sentPosition || pose.rotation != _sentRotation;
        if (moved && now - _lastSend >= 1.0 / std::max(1.0f, sendRate)) {
            if (client.SendPose(*_roomObject, _slot, pose, false)) {
                _lastSend = now;
                _sentPosition = pose.position;
                _sentRotation = pose.rotation;
            }
        }
        return;
    }
    if (!_hasTarget) return;
    const Pose& target = _roomObject->GetPose(_slot);
    const float step = 1.0f - std::exp(-smoothing * std::max(0.0f, time().deltaTime));
    const glm::vec3 position = glm::mix(transform().position(), target.position, step);
    const glm::quat rotation =
        glm::slerp(transform().rotation(), glm::normalize(target.rotation), step);
    transform().SetPositionAndRotation(position, rotation);
}

}  // namespace tessellon
