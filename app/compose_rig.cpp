/*
 * Builds the player's object hierarchy from the root down, since each child needs its parent to
 * exist, and returns the pointers that the other compose functions take their references from. The
 * menu and teleport hands hang under the controllers and so move with them.
 */
#include "app/compose_rig.h"

#include "app/scene_building.h"
#include "platform/engine/color.h"
#include "platform/render/mesh_renderer.h"

namespace tessellon {

Rig ComposeRig(Scene& scene) {
    Rig rig;
    rig.playerControllers = Make(scene, "PlayerControllers");
    rig.vrRig = Make(scene, "VRRig", rig.playerControllers);
    rig.head = MakeAt(scene, "Head", {0, 1.6f, 0}, rig.vrRig);
    rig.leftController = MakeAt(scene, "LeftController", {-0.2f, 1.2f, 0.3f}, rig.vrRig);
    rig.rightController = MakeAt(scene, "RightController", {0.2f, 1.2f, 0.3f}, rig.vrRig);
    rig.menuLeftHand = Make(scene, "MenuLeftHand", rig.leftController);
    rig.menuRightHand = Make(scene, "MenuRightHand", rig.rightController);
    rig.teleporterLeftHand = Make(scene, "TeleporterLeftHand", rig.leftController);
    rig.teleporterRightHand = Make(scene, "TeleporterRightHand", rig.rightController);

    GameObject* loadingCube = Make(scene, "LoadingCube", rig.head);
    loadingCube->SetTag("LoadingCube");
    // Only the renderer and its colour are made here; ComposeRendering adds the mesh and the fade
    // shader later.
    rig.loadingCube = loadingCube->AddComponent<MeshRenderer>();
    rig.loadingCube->material().SetColor(Color{0.08f, 0.09f, 0.12f, 1.0f});
    return rig;
}

}  // namespace tessellon
