/*
 * Creates the component that restores a room, on an object of its own, and points it at the
 * caller's session.
 */
#include "app/compose_history.h"

#include "app/scene_building.h"
#include "session/room_restorer.h"
#include "session/session_manager.h"

namespace tessellon {

RoomRestorer* ComposeHistory(Scene& scene, SessionManager& session) {
    auto* restorer = Make(scene, "RoomRestorer")->AddComponent<RoomRestorer>();
    restorer->sessionManager = &session;
    return restorer;
}

}  // namespace tessellon
