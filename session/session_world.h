#pragma once

namespace tessellon {

class RoomConnection;
class Scene;
class Transform;

// What the session does to the world of bricks: kept in one place so that the session manager
// reads as its sequences.
namespace SessionWorld {

// Empties the brick store and removes its bricks from the world.
void ClearAndRemoveFromWorld();

// Makes throw-away held and placed bricks far below the building and removes them again, so
// that the first real grab and placement do not stall: one held brick runs its snap preview and
// is held for three frames by the first hand under `playerControllers`.
void WarmBrickPaths(Scene& scene, RoomConnection* roomService, Transform* playerControllers);

}  // namespace SessionWorld
}  // namespace tessellon
