/*
 * Completes the hands that ComposeBuilding made and sets out the brick dispensers. For each hand
 * ComposeHand adds hover, precision and lock components to the interactor's object, a spawner to
 * the hand above it and a separate patch of floor studs, then links them to each other.
 * DecorateHeldForHands works on the templates instead: it runs from the building's held-brick
 * decorator, before any brick is made from them. Missing hands or rays are skipped, and the
 * haptics manager and the dispensers do not depend on them.
 */
#include "app/compose_hands.h"

#include <cstdint>
#include <string>

#include "app/compose_building.h"
#include "app/scene_building.h"
#include "assets/brick_dimensions.h"
#include "avatars/hand_brick_spawner.h"
#include "catalogue/brick_data.h"
#include "common/project_layers.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/physics/box_collider.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_ray_interactor.h"
#include "session/session_manager.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_hover.h"
#include "snapping/brick_regrab_fix.h"
#include "snapping/enable_teleport_ray_on_select.h"
#include "snapping/haptics_manager.h"
#include "snapping/lego_connector_script.h"
#include "snapping/position_floor_connectors_under_hand.h"
#include "snapping/precision_attach.h"
#include "snapping/quick_interactor.h"
#include "snapping/show_snappable_brick_positions.h"
#include "snapping/temporarily_disable_hand.h"
#include "snapping/update_connector_layer_when_held.h"
#include "world/interactable_spawner.h"

namespace tessellon {
namespace {

// Turns a layer number into its mask bit, so layer 3 gives 8. The layer must be from 0 to 31,
// since a wider shift of a 32-bit value is undefined.
constexpr std::uint32_t Bit(int layer) {
    return 1u << layer;
}
// What a hand highlights: bricks, placed bricks and brick sources.
constexpr std::uint32_t HoverLayers = Bit(LegoLayer) | Bit(PlacedLegoLayer) | Bit(SpawnerLayer);

// The dispensers by the building area: type and legacy palette id, in a row.
struct Dispenser {
    // The catalogue's prefab name: it finds the mesh, names the object and tells the spawner what
    // to make.
    const char* type;
    std::int32_t materialId;
};
constexpr Dispenser Dispensers[] = {{"4x2", 0}, {"2x2", 4}, {"1x4", 8}, {"2x2Plate", 11}};
// The place of the first dispenser; the others follow along x. With a spacing of 0.4 the four
// stand at x = -0.6, -0.2, 0.2 and 0.6.
constexpr glm::vec3 DispenserRowStart{-0.6f, 0.9f, 1.2f};
constexpr float DispenserSpacing = 0.4f;
constexpr glm::vec3 DispenserSize{0.15f, 0.1f, 0.15f};

// The floor connectors that follow a hand: studs standing on the floor, on the grid through the
// world origin, this many studs each way from the grid line under the hand.
constexpr int FloorPatchReach = 4;

// Makes a square of studs from -4 to 4 on both axes, 9 by 9, so 81 objects with a collider for
// each hand; a reach of 5 would make it 121. The patch is not parented to the hand, because a
// child would tilt and rise with it; the follow component moves it instead.
PositionFloorConnectorsUnderHand* MakeFloorPatch(Scene& scene, Transform& hand, bool left) {
    GameObject* patch = Make(scene, left ? "LeftHandFloorConnectors" : "RightHandFloorConnectors");
    GameObject* studs = Make(scene, "MaleConnectors", patch);
    for (int i = -FloorPatchReach; i <= FloorPatchReach; ++i) {
        for (int j = -FloorPatchReach; j <= FloorPatchReach; ++j) {
            GameObject* stud = Make(scene, "FloorStud", studs);
            stud->SetLayer(ConnectorLayer);
            stud->SetTag(std::string(LegoConnectorScript::MaleTag));
            stud->transform().SetLocalPosition({static_cast<float>(i) * brick::StudPitch,
                                                brick::FloorStudY,
                                                static_cast<float>(j) * brick::StudPitch});
            // The box added below keeps its default size, so this scale is what gives the
            // connector volume its dimensions.
            stud->transform().SetLocalScale({brick::ConnectorVolumeWidth,
                                             brick::ConnectorVolumeHeight,
                                             brick::ConnectorVolumeWidth});
            stud->AddComponent<BoxCollider>()->SetIsTrigger(true);
            stud->AddComponent<LegoConnectorScript>()->placed = true;
        }
    }
    auto* follow = patch->AddComponent<PositionFloorConnectorsUnderHand>();
    follow->hand = &hand;
    return follow;
}

// Expects quick and grab on the same object, as MakeHand leaves them. If either is null nothing is
// created and every pointer in the result is null.
HandPieces ComposeHand(Scene& scene, QuickInteractor* quick, XRDirectInteractor* grab,
                       const HandsInputs& inputs) {
    HandPieces hand;
    if (!quick || !grab) return hand;
    GameObject& interactor = grab->gameObject();
    const bool left = quick->leftHand;
    hand.quick = quick;
    hand.hover = interactor.AddComponent<BrickHover>();
    hand.hover->left = left;
    hand.hover->interactionLayerMask = HoverLayers;
    // One hover serves the whole hand: the quick interactor gets it here and the spawner gets the
    // same one below.
    quick->brickHover = hand.hover;
    hand.precision = interactor.AddComponent<PrecisionAttach>();
    hand.lock = interactor.AddComponent<TemporarilyDisableHand>();
    hand.lock->interactor = grab;

    // The spawner sits on the hand, new bricks appear where the hand takes hold.
    Transform* handObject = interactor.transform().parent();
    // An interactor without a parent acts as the hand itself.
    GameObject& owner = handObject ? handObject->gameObject() : interactor;
    GameObject* spawnAt = Make(scene, "SpawnLocation", &owner);
    // The spawn point and the interactor are normally siblings under the hand, so an equal local
    // position puts them at the same place. It is copied once and does not follow if the
    // interactor is moved within the hand later.
    spawnAt->transform().SetLocalPosition(interactor.transform().localPosition());
    hand.spawner = owner.AddComponent<HandBrickSpawner>();
    hand.spawner->leftHand = left;
    hand.spawner->spawnLocation = &spawnAt->transform();
    hand.spawner->sessionManager = inputs.session;
    hand.spawner->roomConnection = inputs.connection;
    hand.spawner->_interactor = grab;
    hand.spawner->_quickInteractor = quick;
    hand.spawner->_brickHover = hand.hover;
    hand.floor = MakeFloorPatch(scene, interactor.transform(), left);
    return hand;
}

// The type must be in the catalogue, which ComposeHands checks before calling. The collider is on
// the root and the mesh on a child; both get the spawner layer, one of those in HoverLayers.
InteractableSpawner* MakeDispenser(Scene& scene, const Dispenser& d, const glm::vec3& at) {
    GameObject* object = MakeAt(scene, (std::string("InteractableSpawner ") + d.type).c_str(), at);
    object->SetLayer(SpawnerLayer);
    auto* box = object->AddComponent<BoxCollider>();
    box->SetSize(DispenserSize);
    GameObject* model = Make(scene, "Model", object);
    model->SetLayer(SpawnerLayer);
    model->AddComponent<MeshFilter>()->sharedMesh = BrickData::BrickByPrefabName(d.type).Mesh;
    auto* renderer = model->AddComponent<MeshRenderer>();
    auto* spawner = object->AddComponent<InteractableSpawner>();
    spawner->brickPrefabName = d.type;
    spawner->materialId = d.materialId;
    // No colour is set on the renderer here; the spawner receives it together with the palette id.
    spawner->model = renderer;
    return spawner;
}

}  // namespace

void DecorateHeldForHands(GameObject& root) {
    // Starts switched off, so a new brick shows no ghost until something enables the component.
    root.AddComponent<ShowSnappableBrickPositions>()->SetEnabled(false);
    root.AddComponent<BrickRegrabFix>();
    auto* layers = root.AddComponent<UpdateConnectorLayerWhenHeld>();
    // A brick without a BrickAttach still gets the component, with its connector parents left
    // unset.
    if (auto* attach = root.GetComponent<BrickAttach>()) {
        layers->maleConnectorParent = attach->maleConnectorParent;
        layers->femaleConnectorParent = attach->femaleConnectorParent;
    }
    root.AddComponent<InitializeMaximumAngularVelocity>();
    root.AddComponent<PrecisionAttachable>();
}

HandsParts ComposeHands(Scene& scene, const HandsInputs& inputs) {
    HandsParts parts;
    // Make is given a null-terminated name, so the tag is turned into a string first.
    GameObject* haptics = Make(scene, std::string(HapticsService::Tag).c_str());
    haptics->SetTag(std::string(HapticsService::Tag));
    parts.haptics = haptics->AddComponent<HapticsManager>();

    if (const BuildingParts* building = inputs.building) {
        // BuildingParts holds the quick interactor by its base type, but ComposeHand needs the
        // QuickInteractor itself, so it is looked up on the grab's object. A null grab gives null,
        // which ComposeHand answers with empty pieces.
        auto quickOf = [](XRDirectInteractor* grab) {
            return grab ? grab->GetComponent<QuickInteractor>() : nullptr;
        };
        parts.left = ComposeHand(scene, quickOf(building->leftHand), building->leftHand, inputs);
        parts.right = ComposeHand(scene, quickOf(building->rightHand), building->rightHand, inputs);
        for (XRRayInteractor* ray : {building->teleportLeftRay, building->teleportRightRay}) {
            if (ray) ray->gameObject().AddComponent<EnableTeleportRayOnSelect>();
        }
    }

    glm::vec3 at = DispenserRowStart;
    for (const Dispenser& d : Dispensers) {
        // The position advances only after a dispenser is made, so an unknown type leaves no gap:
        // without "2x2", the "1x4" would stand at x = -0.2 instead of 0.2.
        if (!BrickData::BrickByPrefabName(d.type).Found()) continue;
        parts.dispensers.push_back(MakeDispenser(scene, d, at));
        at.x += DispenserSpacing;
    }
    return parts;
}

}  // namespace tessellon
