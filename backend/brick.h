#pragma once

#include "world/room_rpc.h"

namespace tessellon {

// The brick record of the room messages, the backend service and the room download.
using Brick = RoomRpc::Brick;

// A brick sits on an avatar head only when both fields say so.
inline bool IsHeadParented(const Brick& brick) {
    return brick.usingHeadStuff && brick.headClientId != -1;
}

}  // namespace tessellon
