/*
 * Colours the dispenser's display brick at the start and makes a networked brick on each
 * interaction. Start also looks up the type's own rotation, which CreateBrick adds to the
 * dispenser's, so Start has to run before the first brick is made. CreateBrick checks colour, type
 * and room before it makes anything, and then fills in the new brick's shared state.
 */
#include "world/interactable_spawner.h"

#include "catalogue/brick_color_map.h"
#include "catalogue/brick_data.h"
#include "catalogue/color_int.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/shader_properties.h"
#include "platform/room/networked_transform.h"
#include "platform/room/room_connection.h"
#include "shared_state/brick_id.h"
#include "shared_state/building_brick_sync.h"

namespace tessellon {

int InteractableSpawner::Color() {
    // The property id is looked up once and reused by every dispenser.
    static const int id = ShaderProperty::Color();
    return id;
}

void InteractableSpawner::Start() {
    if (inGameMaterial) {
        if (auto* renderer = gameObject().GetComponentInChildren<MeshRenderer>()) {
            renderer->SetSharedMaterial(inGameMaterial);
        }
    }
    if (MeshRenderer* renderer = model.Get()) {
        // A palette id without a colour leaves the display brick as it is; CreateBrick is where it
        // is reported.
        if (const auto color = BrickColorMap::ColorFromID(materialId)) {
            MaterialPropertyBlock block;
            // The current block is read first so that the other properties set on the renderer
            // survive when it is written back.
            renderer->GetPropertyBlock(block);
            block.SetColor(Color(), color->ToColor());
            renderer->SetPropertyBlock(block);
        }
    }
    _brickRotation = BrickData::BrickByPrefabName(brickPrefabName).Rotation;
}

void InteractableSpawner::Interact(QuickInteractorBase& /*interactor*/) {
    CreateBrick();
}

GameObject* InteractableSpawner::CreateBrick() {
    const auto color = BrickColorMap::ColorFromID(materialId);
    if (!color || !BrickData::BrickByPrefabName(brickPrefabName).Found()) {
        Log::Error("The dispenser gives no such brick: " + brickPrefabName + " in colour " +
                   std::to_string(materialId));
        return nullptr;
    }
    auto* connection = scene().FindObjectOfType<RoomConnection>();
    if (!connection || !connection->connected()) {
        Log::Error("The dispenser gives bricks only in a room");
        return nullptr;
    }
    NetworkedObjectOptions options;
    // The brick belongs to nobody at first and takeover is allowed, so whichever client grabs it
    // can become its owner.
    options.ownedByThisClient = false;
    options.preventOwnershipTakeover = false;
    options.destroyWhenLastClientLeaves = true;
    GameObject* brick = connection->Instantiate(brickPrefabName, transform().position(),
                                                transform().rotation(), options);
    if (!brick) {
        Log::Error("Could not make the dispenser's " + brickPrefabName);
        return nullptr;
    }
    Transform& t = brick->transform();
    // The type's rotation stands on the right, so it turns the brick about its own axes first and
    // the dispenser's rotation then turns the result. Swapping the two gives another pose whenever
    // their axes differ.
    t.SetRotation(t.rotation() * math::Euler(_brickRotation));
    // Done after the rotation is set, so that the pose is complete when ownership is given up.
    if (auto* pose = brick->GetComponent<NetworkedTransform>()) pose->ClearOwnership();
    if (auto* sync = brick->GetComponent<BuildingBrickSync>()) {
        // The colour is sent as a packed colour value, not as a palette id, so the brick is
        // switched to new colours before it is set.
        sync->EnableNewColors();
        sync->SetColor(ColorInt::Color32ToInt(*color));
        sync->SetUuid(BrickId::FetchNewBrickID());
    }
    return brick;
}

}  // namespace tessellon
