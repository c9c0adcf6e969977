#pragma once

namespace tessellon {

class RoomRestorer;
class Scene;
class SessionManager;

// The room restore (its own object, "RoomRestorer"), for the session's room. Run from the
// scene's composition.
RoomRestorer* ComposeHistory(Scene& scene, SessionManager& session);

}  // namespace tessellon
