#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/room/protocol/room_protocol.h"

namespace tessellon {

// Identifies one transport connection of the server.
using ConnectionId = std::uint32_t;

// Where a room's outgoing messages go. The server puts one packet on every listed connection,
// so fanning out costs one encoding however many receivers there are.
class RoomOutbox {
public:
    virtual ~RoomOutbox() = default;
    virtual void Send(std::span<const ConnectionId> to, RoomChannel channel,
                      const std::vector<std::uint8_t>& bytes) = 0;
};

}  // namespace tessellon
