#pragma once

#include <string>

namespace tessellon {

class Camera;
class Scene;

// A small built room to take pictures of: a floor, a wall and a stair of bricks in several
// colours with their studs, a held brick's ghost on top, the menu board showing its join page
// with a typed room code, a player's avatar head with its name label, and a pointer ray. The
// scene needs only the render system; its camera is returned. Used by the picture tool and the
// picture tests.
Camera* ComposeRoomPicture(Scene& scene, const std::string& nickname = "Tester");

}  // namespace tessellon
