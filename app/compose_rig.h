#pragma once

namespace tessellon {

class GameObject;
class MeshRenderer;
class Scene;

// The player's rig: the root moved on teleports, the headset and the two controllers, the
// menu and teleport hands under them, and the loading cube around the head.
struct Rig {
    GameObject* playerControllers = nullptr;
    GameObject* vrRig = nullptr;
    GameObject* head = nullptr;
    GameObject* leftController = nullptr;
    GameObject* rightController = nullptr;
    GameObject* menuLeftHand = nullptr;
    GameObject* menuRightHand = nullptr;
    GameObject* teleporterLeftHand = nullptr;
    GameObject* teleporterRightHand = nullptr;
    MeshRenderer* loadingCube = nullptr;
};

Rig ComposeRig(Scene& scene);

}  // namespace tessellon
