#include "session/session_world.h"

namespace tessellon::SessionWorld {

void ClearAndRemoveFromWorld() {}

void WarmBrickPaths(Scene& /*scene*/, RoomConnection* /*roomService*/) {}

}  // namespace tessellon::SessionWorld
