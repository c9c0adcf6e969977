#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class RoomConnection;

// The receiving end of the room messages that carry placed bricks: each "create" message
// becomes a placed brick (with its neighbours recalculated), each "destroy" message removes the
// placed brick of its uuid (a restored room announces its removals so); every other type is
// ignored. A
// message that does not decode, or whose brick cannot be made, is refused with an error in the
// log and creates nothing. A "create" for a uuid that names a placed brick here already replaces
// that brick, so a brick announced twice stands once. It listens to its room connection from
// each time that connection joins a room.
class RoomRpc final : public Component {
public:
    Handle<RoomConnection> roomConnection;

    void Start() override;
    void OnDestroy() override;

    // Handles one received message from the sender (the room connection's receive event calls
    // it); a brick made tells the game's notices ("brick-placed").
    void Receive(std::span<const std::uint8_t> bytes, std::int32_t sender = -1);

    // The frame in which the last "create" message arrived (for measurements), -1 before one.
    std::int64_t lastCreateFrame() const { return _lastCreateFrame; }

private:
    void Subscribe();
    void RemovePlaced(const std::string& uuid, std::int32_t sender);

    int _connectedToken = 0;
    int _messageToken = 0;
    std::int64_t _lastCreateFrame = -1;
};

}  // namespace tessellon
