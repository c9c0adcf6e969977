#pragma once

namespace tessellon {

class DestroyFallingBricks;
class OwnedPhysicsBricksStore;
class QuickInteractorBase;
class Resources;
class RoomConnection;
class RoomOwnershipSync;
class RoomRpc;
class Scene;
class SnapTurnProvider;
class TeleportationProvider;
class XRDirectInteractor;
class XRInteractionManager;
class XRRayInteractor;
class XRRig;
struct BrickWorldParts;
struct Rig;

// What building together adds to the brick templates: the held brick grabbable, snapping,
// carrying its shared model and networked pose, dropped when another player takes it over and
// removed when it lies still; the placed brick taken back by a grip press (both tagged "Lego");
// and the "Hammer" template. Run once per resources, after the brick world's resources.
void AddBuildingResources(Resources& resources);

// The toolkit on the player's rig and the room's building parts.
struct BuildingParts {
    XRRig* xrRig = nullptr;
    XRInteractionManager* interactionManager = nullptr;
    // Per hand: the grabbing interactor (a child of the object named "LeftHand" / "RightHand"
    // under the controller) and its quick interactor, on the same object.
    XRDirectInteractor* leftHand = nullptr;
    XRDirectInteractor* rightHand = nullptr;
    QuickInteractorBase* leftQuickInteractor = nullptr;
    QuickInteractorBase* rightQuickInteractor = nullptr;
    // The menu pointers and the teleport rays, with their line visuals.
    XRRayInteractor* menuLeftRay = nullptr;
    XRRayInteractor* menuRightRay = nullptr;
    XRRayInteractor* teleportLeftRay = nullptr;
    XRRayInteractor* teleportRightRay = nullptr;
    SnapTurnProvider* snapTurn = nullptr;
    TeleportationProvider* teleportation = nullptr;
    RoomOwnershipSync* roomRules = nullptr;
    OwnedPhysicsBricksStore* ownedPhysicsBricks = nullptr;
    RoomRpc* roomRpc = nullptr;
    DestroyFallingBricks* fallingBricksVolume = nullptr;
};

struct BuildingInputs {
    const Rig* rig = nullptr;
    RoomConnection* connection = nullptr;
    const BrickWorldParts* brickWorld = nullptr;
};

// The rig's tracked head and hands, the interaction manager, the hands' interactors, the menu
// and teleport rays, snap turning and teleports; the room rules (tagged "RoomOwnershipSync",
// with its three toggles, told to the backend client), the owned physics bricks store (tagged
// "OwnedPhysicsBricksStore"), the room-message receiver on the room-service object, the brick
// swapper service and the volume below the world that removes falling bricks. Run after the
// rig, the brick world and the room service are composed.
BuildingParts ComposeBuilding(Scene& scene, const BuildingInputs& inputs);

}  // namespace tessellon
