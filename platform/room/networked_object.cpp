/*
 * Forwards ownership and destroy calls from a scene object to the room connection and its client.
 * Without a room object, connection or client, queries give neutral answers and requests do
 * nothing.
 */
#include "platform/room/networked_object.h"

#include "platform/room/room_connection.h"

namespace tessellon {

const std::string& NetworkedObject::TemplateName() const {
    // Static, because the caller gets a reference.
    static const std::string none;
    return _object ? _object->TemplateName() : none;
}

std::int32_t NetworkedObject::OwnerId() const {
    return _object ? _object->Owner() : NoClient;
}

bool NetworkedObject::OwnedLocally() const {
    // The handle is asked on every call, since the connection may be gone by then.
    auto* connection = _connection.Get();
    return _object && connection && connection->client() &&
           connection->client()->OwnedLocally(*_object);
}

void NetworkedObject::RequestOwnership() {
    auto* connection = _connection.Get();
    if (_object && connection && connection->client())
        connection->client()->RequestOwnership(*_object);
}

void NetworkedObject::ClearOwnership() {
    auto* connection = _connection.Get();
    if (_object && connection && connection->client())
        connection->client()->ClearOwnership(*_object);
}

void NetworkedObject::Destroy() {
    if (auto* connection = _connection.Get()) connection->DestroyNetworked(&gameObject());
}

}  // namespace tessellon
