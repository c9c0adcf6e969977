/*
 * Turns the fields of a brick record into a placed brick in the current scene. The work runs in a
 * fixed order: check template, colour and pose, make the object in the world or under an avatar's
 * head, fill in its components, then register it and play its sound. The store, the recalculator
 * and the sounds are each optional and skipped when absent, while a failed check ends the call
 * with null.
 */
#include "world/placed_brick_creator.h"

#include <cmath>
#include <optional>

#include <glm/geometric.hpp>

#include "catalogue/brick_color_map.h"
#include "catalogue/brick_prefab_cache.h"
#include "catalogue/brick_world_settings.h"
#include "catalogue/color_int.h"
#include "common/scene_singleton.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_registry.h"
#include "platform/room/room_connection.h"
#include "snapping/brick_attach.h"
#include "snapping/brick_uuid.h"
#include "world/brick_mesh_recalculator.h"
#include "world/brick_sounds.h"
#include "world/brick_store.h"

namespace tessellon {
namespace {

// Null when no room connection is found; the caller treats that like a missing avatar.
AvatarRegistry* FindAvatarRegistry() {
    RoomConnection* connection = SceneSingleton<RoomConnection>::ByTag("RoomService");
    return connection ? &connection->avatarRegistry() : nullptr;
}

// A record's rotation as a unit quaternion. A record without a rotation carries the zero
// quaternion, which turns nothing; it is read as no rotation.
glm::quat RecordRotation(float x, float y, float z, float w) {
    // The quaternion's constructor takes w first, while the record's fields come with w last.
    const glm::quat q(w, x, y, z);
    const float length = glm::length(q);
    // Written as a negated comparison so that a NaN length is caught too. Finite components can
    // still overflow: values near 1e30 square past the range of float, give an infinite length and
    // are read as no rotation. A record of (0, 0, 0, 2) has length 2 and becomes w 1.
    if (!(length > 1e-6f) || !std::isfinite(length)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return q / length;
}

bool Finite(float x, float y, float z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

}  // namespace

GameObject* PlacedBrickCreator::CreateFromAttributes(std::int32_t matId, const std::string& type,
                                                     float x, float y, float z, float rotX,
                                                     float rotY, float rotZ, float rotW,
                                                     const std::string& uuid, std::int32_t color,
                                                     bool usingNewColor, std::int32_t headClientId,
                                                     bool recalculateMesh) {
    Scene* scene = Scene::Current();
    if (!scene) return nullptr;

    // Everything that can refuse the record is checked before anything is made, so that a bad
    // record leaves neither an object nor a store entry behind.
    const std::string placedName = type + std::string(BrickPrefabCache::PlacedSuffix);
    // The prefab cache answers when there is one; otherwise the scene's resources are asked
    // whether the template is registered.
    BrickPrefabCache* templates = BrickPrefabCache::GetInstance();
    const bool known = templates ? templates->Get(placedName) != nullptr
                                 : scene->resources().HasTemplate(placedName);
    if (!known) {
        Log::Error("Cannot create brick " + uuid + ": no placed-brick template for type \"" + type +
                   "\"");
        return nullptr;
    }
    std::optional<Color32> brickColor;
    // With usingNewColor the colour is unpacked from the color field and matId is ignored. Without
    // it matId picks a palette colour and color is ignored; only that way can fail.
    if (usingNewColor) {
        brickColor = ColorInt::IntToColor32(color);
    } else {
        brickColor = BrickColorMap::ColorFromID(matId);
        if (!brickColor) {
            Log::Error("Cannot create brick " + uuid + ": material id " + std::to_string(matId) +
                       " is not in the palette");
            return nullptr;
        }
    }
    // Tested here because RecordRotation would quietly turn a broken rotation into none instead of
    // refusing the record.
    if (!Finite(x, y, z) || !Finite(rotX, rotY, rotZ) || !std::isfinite(rotW)) {
        Log::Error("Cannot create brick " + uuid + ": its pose is not a number");
        return nullptr;
    }
    const glm::vec3 position(x, y, z);
    const glm::quat rotation = RecordRotation(rotX, rotY, rotZ, rotW);

    GameObject* brick = nullptr;
    // -1 marks a brick that stands in the world, with its pose in world space. Any other value
    // names the client whose head carries it.
    if (headClientId == -1) {
        brick = scene->Instantiate(placedName, position, rotation);
    } else {
        AvatarRegistry* registry = FindAvatarRegistry();
        Avatar* avatar = registry ? registry->GetAvatar(headClientId) : nullptr;
        // A missing connection, avatar or head all end up as a null head, so one test covers them,
        // still before anything is made.
        Transform* head = avatar ? avatar->head.Get() : nullptr;
        if (!head) {
            Log::Error("Got a brick parented to a user that no longer exists!");
            return nullptr;
        }
        brick = scene->Instantiate(placedName, head);
        // Under a head the record's pose is local: a position of (0, 0.2, 0) lies along the head's
        // own up axis and moves along with the head.
        if (brick) brick->transform().SetLocalPositionAndRotation(position, rotation);
    }
    if (!brick) return nullptr;

    BrickAttach* attach = brick->GetComponent<BrickAttach>();
    BrickUuid* id = brick->GetComponent<BrickUuid>();
    if (!attach || !id) {
        Log::Error("Placed-brick template " + placedName + " lacks its brick behaviour or uuid");
        // The object already exists at this point, so it has to be destroyed here. It is not yet
        // in the store or the recalculator, so nothing else needs undoing.
        scene->Destroy(brick);
        return nullptr;
    }
    // Filled in before the brick is registered below, so that the store and the recalculator are
    // handed one that already has its head client, colour and uuid.
    attach->headClientId = headClientId;
    attach->SetColor(*brickColor);
    id->uuid = uuid;

    if (BrickStore* store = BrickStore::GetInstance()) store->Put(uuid, brick);
    if (BrickMeshRecalculator* recalculator = BrickMeshRecalculator::GetInstance()) {
        recalculator->AddAttach(attach);
    }

    // Bricks made while a room loads stay silent; otherwise the brick itself tells whether the
    // carpet sound or the snap sound fits.
    if (!BrickWorldSettings::LoadingRoom() && BrickWorldSettings::BrickClickSoundsEnabled()) {
        if (BrickSounds* sounds = BrickSounds::GetInstance()) {
            if (attach->IsOnCarpet()) {
                sounds->PlayBrickCarpetSound(position);
            } else {
                sounds->PlayBrickSnapSound(position);
            }
        }
    }
    // Comes last, when the brick is fully set up and registered. The new brick was queued above in
    // either case; this flag concerns only its neighbours.
    if (recalculateMesh) attach->NotifyNearbyBricksToRecalculateMesh();
    return brick;
}

}  // namespace tessellon
