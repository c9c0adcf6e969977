/*
 * Adds what building together needs, first to the brick templates and then to a scene.
 * AddBuildingResources passes two decorators to the template registration, and ComposeBuilding
 * puts interactors on the rig's hands and pointers and wires them to the room rules. The hands are
 * made before the rules because the rules hold both quick interactors. ComposeHands later reads
 * the returned BuildingParts to find the grabbing interactors and the teleport rays.
 */
#include "app/compose_building.h"

#include "app/compose_brick_world.h"
#include "app/compose_hands.h"
#include "app/compose_rig.h"
#include "app/scene_building.h"
#include "assets/brick_shape.h"
#include "backend/brick_server_interface.h"
#include "platform/engine/resources.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "platform/ui/widgets.h"
#include "platform/xr/snap_turn_provider.h"
#include "platform/xr/teleportation_provider.h"
#include "platform/xr/tracked_pose_driver.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_ray_interactor.h"
#include "platform/xr/xr_rig.h"
#include "shared_state/auto_despawn_physics_bricks.h"
#include "shared_state/building_brick_sync.h"
#include "shared_state/networked_interactor.h"
#include "shared_state/owned_physics_bricks_store.h"
#include "shared_state/room_ownership_model.h"
#include "shared_state/room_ownership_sync.h"
#include "shared_state/xr_drop_when_not_owned.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_attach_detector.h"
#include "snapping/destroy_falling_bricks.h"
#include "snapping/hammer.h"
#include "snapping/quick_interactable.h"
#include "snapping/quick_interactor.h"
#include "world/brick_store.h"
#include "world/brick_swapper_service.h"
#include "world/brick_templates.h"
#include "world/interactable_placed_brick.h"
#include "world/room_rpc.h"

namespace tessellon {
namespace {

// The reach of a hand: a sphere around the controller's grip.
constexpr float HandRadius = 0.06f;
// The volume that removes falling bricks: everything below 40 m under the building.
constexpr glm::vec3 FallingBricksCentre{0.0f, -50.0f, 0.0f};
// With its centre at y = -50 and a height of 20, the box spans y from -60 to -40, and it reaches
// 2000 m each way along x and z.
constexpr glm::vec3 FallingBricksSize{4000.0f, 20.0f, 4000.0f};

// Expects a root that already has its box colliders and, if it has connectors, its BrickAttach:
// both are read here and passed to the detector, so they must be in place before this runs.
void DecorateHeld(GameObject& root, const BrickShape& shape) {
    root.SetTag(DestroyFallingBricks::BrickTag);
    // The grab follows the hand before the networked pose reads where the brick is.
    root.AddComponent<XRGrabInteractable>();
    root.AddComponent<NetworkedTransform>();
    root.AddComponent<BuildingBrickSync>();
    // Looked up, not added, so it can be null; the detector then keeps its connector parents and
    // lists as they were constructed.
    auto* attach = root.GetComponent<BrickAttach>();
    auto* detector = root.AddComponent<BrickAttachDetector>();
    detector->tile = shape.tile;
    detector->window = shape.window;
    detector->heightOverride = shape.heightOverride;
    // Lists the boxes found at this moment; one added to the root later would be unknown to the
    // detector.
    for (BoxCollider* box : root.GetComponents<BoxCollider>())
        detector->colliders.emplace_back(box);
    if (attach) {
        detector->maleConnectorParent = attach->maleConnectorParent;
        detector->femaleConnectorParent = attach->femaleConnectorParent;
        // The detector gets its own copy of each list, so connectors added to the BrickAttach
        // afterwards do not show up here.
        detector->_maleConnectors.assign(attach->maleConnectors.begin(),
                                         attach->maleConnectors.end());
        detector->_femaleConnectors.assign(attach->femaleConnectors.begin(),
                                           attach->femaleConnectors.end());
    }
    root.AddComponent<XRDropWhenNotOwned>();
    root.AddComponent<AutoDespawnPhysicsBricks>();
    // The hands' share of the template is kept in compose_hands.cpp; calling it from here lets one
    // registration cover both.
    DecorateHeldForHands(root);
}

// The shape is not needed; the parameter is there so that both decorators have the signature the
// registration takes.
void DecoratePlaced(GameObject& root, const BrickShape& /*shape*/) {
    root.SetTag(DestroyFallingBricks::BrickTag);
    root.AddComponent<InteractablePlacedBrick>();
}

// Builds the hammer whole, where the brick decorators add to a root that already has its shape.
// That is why the collider and the body are made here, ahead of the grab.
void BuildHammer(GameObject& root) {
    root.AddComponent<BoxCollider>()->SetSize({0.08f, 0.3f, 0.08f});
    root.AddComponent<Rigidbody>();
    root.AddComponent<XRGrabInteractable>();
    root.AddComponent<NetworkedTransform>();
    auto* hammer = root.AddComponent<Hammer>();
    hammer->explosionRadius = 1.0f;
    hammer->explositonPower = 5.0f;
}

// Both interactors of one hand, which sit on the same object. The quick one is held by its base
// type although MakeHand creates a QuickInteractor; ComposeHands gets the full type back with
// GetComponent.
struct HandParts {
    XRDirectInteractor* interactor = nullptr;
    QuickInteractorBase* quick = nullptr;
};

// Builds the chain controller, "LeftHand", "LeftHandInteractor", "Attach", each a child of the one
// before (or the same with "Right"). ComposeHand depends on the middle object: it takes the
// interactor's parent as the hand that carries the brick spawner.
HandParts MakeHand(Scene& scene, GameObject* controller, bool left) {
    controller->AddComponent<TrackedPoseDriver>()->node =
        left ? TrackedNode::LeftHand : TrackedNode::RightHand;
    GameObject* handObject = Make(scene, left ? "LeftHand" : "RightHand", controller);
    GameObject* grabber =
        Make(scene, left ? "LeftHandInteractor" : "RightHandInteractor", handObject);
    auto* reach = grabber->AddComponent<SphereCollider>();
    reach->SetRadius(HandRadius);
    // As a trigger the sphere reports what it overlaps without pushing bricks away from the hand.
    reach->SetIsTrigger(true);
    // The physics world reports what a volume touches only when a body carries it.
    grabber->AddComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* attach = Make(scene, "Attach", grabber);
    HandParts hand;
    hand.interactor = grabber->AddComponent<XRDirectInteractor>();
    hand.interactor->hand = left ? Hand::Left : Hand::Right;
    hand.interactor->attachTransform = &attach->transform();
    grabber->AddComponent<NetworkedInteractor>();
    hand.quick = grabber->AddComponent<QuickInteractor>();
    hand.quick->leftHand = left;
    return hand;
}

// Menu and teleport rays are built alike; ComposeHands later adds EnableTeleportRayOnSelect to the
// teleport pair.
XRRayInteractor* MakeRay(GameObject* pointer, bool left) {
    auto* ray = pointer->AddComponent<XRRayInteractor>();
    ray->hand = left ? Hand::Left : Hand::Right;
    ray->selectButton = ControllerButton::IndexTrigger;
    pointer->AddComponent<XRInteractorLineVisual>()->interactor = ray;
    return ray;
}

Toggle* MakeToggle(Scene& scene, const char* name, GameObject* parent) {
    return Make(scene, name, parent)->AddComponent<Toggle>();
}

}  // namespace

void AddBuildingResources(Resources& resources) {
    // The held decorator goes first and the placed one second. Both have the same signature, so
    // the compiler would not notice if they were swapped.
    RegisterBrickTemplates(resources, {DecorateHeld, DecoratePlaced});
    resources.AddTemplate("Hammer", BuildHammer);
}

BuildingParts ComposeBuilding(Scene& scene, const BuildingInputs& inputs) {
    // The rig is required and is dereferenced without a check, while the connection and the brick
    // world may be null and are tested further down.
    const Rig& rig = *inputs.rig;
    BuildingParts parts;
    parts.interactionManager =
        Make(scene, "XRInteractionManager")->AddComponent<XRInteractionManager>();

    parts.xrRig = rig.vrRig->AddComponent<XRRig>();
    parts.xrRig->cameraGameObject = rig.head;
    parts.xrRig->leftHand = &rig.leftController->transform();
    parts.xrRig->rightHand = &rig.rightController->transform();
    rig.head->AddComponent<TrackedPoseDriver>()->node = TrackedNode::Head;
    const HandParts left = MakeHand(scene, rig.leftController, true);
    const HandParts right = MakeHand(scene, rig.rightController, false);
    parts.leftHand = left.interactor;
    parts.rightHand = right.interactor;
    parts.leftQuickInteractor = left.quick;
    parts.rightQuickInteractor = right.quick;
    parts.menuLeftRay = MakeRay(rig.menuLeftHand, true);
    parts.menuRightRay = MakeRay(rig.menuRightHand, false);
    parts.teleportLeftRay = MakeRay(rig.teleporterLeftHand, true);
    parts.teleportRightRay = MakeRay(rig.teleporterRightHand, false);

    GameObject* locomotion = Make(scene, "LocomotionSystem");
    parts.snapTurn = locomotion->AddComponent<SnapTurnProvider>();
    parts.snapTurn->rig = parts.xrRig;
    parts.teleportation = locomotion->AddComponent<TeleportationProvider>();
    parts.teleportation->rig = parts.xrRig;

    GameObject* rulesObject = Make(scene, RoomOwnershipSync::Tag);
    rulesObject->SetTag(RoomOwnershipSync::Tag);
    RoomOwnershipSync* rules = parts.roomRules = rulesObject->AddComponent<RoomOwnershipSync>();
    rules->sceneModelId = RoomOwnershipModel::SceneModelId;
    rules->leftHandInteractor = left.quick;
    rules->rightHandInteractor = right.quick;
    rules->roomConnection = inputs.connection;
    rules->roomLockedToggle = MakeToggle(scene, "RoomLockedToggle", rulesObject);
    rules->lowGravityToggle = MakeToggle(scene, "LowGravityToggle", rulesObject);
    rules->blockedFromMovingThroughBricksToggle =
        MakeToggle(scene, "BlockedFromMovingThroughBricksToggle", rulesObject);
    // The callbacks hold a handle instead of the raw pointer, so a toggle that fires after the
    // component is gone does nothing.
    Handle<RoomOwnershipSync> kept(rules);
    rules->roomLockedToggle->onValueChanged.Subscribe([kept](bool on) {
        if (kept) kept->SetLocked(on);
    });
    rules->lowGravityToggle->onValueChanged.Subscribe([kept](bool on) {
        if (kept) kept->SetGravity(on);
    });
    rules->blockedFromMovingThroughBricksToggle->onValueChanged.Subscribe([kept](bool on) {
        if (kept) kept->SetBlockedFromMovingThroughBricks(on);
    });
    // Without a backend client this step is skipped. When there is one, a later composition
    // replaces the pointer with its own rules.
    if (BrickServerInterface* server = BrickServerInterface::GetInstance()) {
        server->roomOwnershipSync = rules;
    }

    GameObject* owned = Make(scene, OwnedPhysicsBricksStore::Tag);
    owned->SetTag(OwnedPhysicsBricksStore::Tag);
    parts.ownedPhysicsBricks = owned->AddComponent<OwnedPhysicsBricksStore>();

    // The receiver sits on the connection's own object. Without a connection parts.roomRpc stays
    // null, so users of the parts have to test it.
    if (inputs.connection) {
        parts.roomRpc = inputs.connection->gameObject().AddComponent<RoomRpc>();
        parts.roomRpc->roomConnection = inputs.connection;
    }
    // Each call adds one swapper, on the store's object if there is a store and otherwise on an
    // object of its own.
    if (inputs.brickWorld && inputs.brickWorld->store) {
        inputs.brickWorld->store->gameObject().AddComponent<BrickSwapperService>();
    } else {
        Make(scene, "BrickSwapper")->AddComponent<BrickSwapperService>();
    }

    // Being a trigger, the box lets bricks fall into it instead of landing on it. Held and placed
    // bricks carry DestroyFallingBricks::BrickTag from their decorators; BuildHammer sets no such
    // tag.
    GameObject* volume = MakeAt(scene, "DestroyFallingBricks", FallingBricksCentre);
    auto* box = volume->AddComponent<BoxCollider>();
    box->SetSize(FallingBricksSize);
    box->SetIsTrigger(true);
    parts.fallingBricksVolume = volume->AddComponent<DestroyFallingBricks>();
    return parts;
}

}  // namespace tessellon
