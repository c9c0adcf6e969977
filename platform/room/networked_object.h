#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/room/client/room_object.h"

namespace tessellon {

class RoomConnection;

// Marks the root of a scene object made through the room service and ties it to its room
// object. Added by the room connection; the networked transforms and model components below it
// were bound by then.
class NetworkedObject final : public Component {
public:
    std::uint64_t Id() const { return _object ? _object->Id() : 0; }
    const std::string& TemplateName() const;
    // NoClient (-1) when nobody owns it.
    std::int32_t OwnerId() const;
    bool OwnedLocally() const;
    void RequestOwnership();
    void ClearOwnership();
    // Destroys the object through the room service: here at once (at the end of the frame),
    // everywhere once the service agrees.
    void Destroy();

    RoomObject* roomObject() const { return _object.get(); }
    const std::shared_ptr<RoomObject>& sharedRoomObject() const { return _object; }
    RoomConnection* connection() const { return _connection.Get(); }

private:
    friend class RoomConnection;

    std::shared_ptr<RoomObject> _object;
    Handle<RoomConnection> _connection;
};

}  // namespace tessellon
