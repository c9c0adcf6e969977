/*
 * Converts a brick between its held, networked form and its placed, local form. Both directions
 * check their preconditions first, then deal with the backend unless the tutorial is running,
 * create the new object, copy over the look and retire the old object last. Brick records carry
 * the state to the other players, the backend and PlacedBrickCreator. Room messages go through
 * SendMessageOverRPC, which encodes, sends and flushes them.
 */
#include "world/brick_swapper.h"

#include "backend/brick_server_interface.h"
#include "catalogue/color_int.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_registry.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "shared_state/building_brick_sync.h"
#include "snapping/brick_attach.h"
#include "world/brick_destroyer.h"
#include "world/placed_brick_creator.h"
#include "world/room_message.h"
#include "world/tutorial_state.h"

namespace tessellon {
namespace {

// Null without a current scene or a connection in it. SwapToFakeBrick then carries on locally,
// while SwapToRealBrick gives up.
RoomConnection* FirstActiveConnection() {
    Scene* scene = Scene::Current();
    return scene ? scene->FindObjectOfType<RoomConnection>() : nullptr;
}

void Remove(GameObject& object) {
    if (BrickDestroyer* destroyer = BrickDestroyer::GetInstance()) {
        destroyer->DelayedDestroy(&object);
    } else {
        object.scene().Destroy(&object);
    }
}

}  // namespace

// Without a BrickAttach, the colour, type and uuid keep the defaults of Brick. The pose is the
// world pose even when a head client is given; SwapToFakeBrick replaces it with the local one in
// that case.
Brick BrickSwapper::RecordOf(GameObject& brick, std::int32_t headClientId) {
    Brick record;
    const auto* attach = brick.GetComponent<BrickAttach>();
    if (attach) {
        record.color = ColorInt::Color32ToInt(attach->Color());
        record.type = attach->normalPrefabName;
        record.uuid = attach->GetUuid();
    }
    record.pos = brick.transform().position();
    record.rot = brick.transform().rotation();
    record.headClientId = headClientId;
    record.usingNewColor = true;
    record.usingHeadStuff = true;
    return record;
}

GameObject* BrickSwapper::SwapToFakeBrick(GameObject& held, std::int32_t headClientId,
                                          AvatarRegistry* avatars) {
    // Just networked bricks count as held, so calling this on an already placed brick does
    // nothing.
    if (!held.GetComponent<NetworkedObject>()) return nullptr;
    auto* heldAttach = held.GetComponent<BrickAttach>();
    if (!heldAttach) return nullptr;
    Brick record = RecordOf(held, headClientId);
    // -1 means the brick is not on a player's head. For any other id the head is looked up before
    // anything is sent or changed, so a missing avatar leaves the held brick as it was.
    if (headClientId != -1) {
        Avatar* avatar = avatars ? avatars->GetAvatar(headClientId) : nullptr;
        Transform* head = avatar ? avatar->head.Get() : nullptr;
        if (!head) {
            Log::Error("Cannot place brick " + record.uuid + " on the head of client " +
                       std::to_string(headClientId) + ": that player has no avatar here");
            return nullptr;
        }
        // Parented first so that the local pose read next is relative to the head. The record then
        // describes a place on the player, not a spot in the room.
        held.transform().SetParent(head, true);
        record.pos = held.transform().localPosition();
        record.rot = held.transform().localRotation();
    }

    // Failures in this block are logged and do not stop the swap: the placed brick is still made
    // on this client.
    if (!TutorialState::Running()) {
        if (RoomConnection* connection = FirstActiveConnection()) {
            CreateBrickOverRPC(record, *connection);
            if (BrickServerInterface* server = BrickServerInterface::GetInstance()) {
                server->SendBrick(record, *connection);
            } else {
                Log::Error("No backend client: brick " + record.uuid + " is not stored");
            }
        } else {
            Log::Error("No room connection: brick " + record.uuid + " is neither sent nor stored");
        }
    }

    // Uses the same record that was sent, so this client builds the brick from the same type,
    // colour, uuid and pose.
    GameObject* placed = PlacedBrickCreator::CreateFromBrickObject(record, true);
    if (placed) {
        if (auto* placedAttach = placed->GetComponent<BrickAttach>()) {
            // The record filled by RecordOf gets no texture offset, so it is copied from object to
            // object. The colour update follows so that it runs with the new offset in place.
            placedAttach->texOffset = heldAttach->texOffset;
            placedAttach->UpdateBrickColor();
        }
    }
    // Kept until last because heldAttach is read above.
    Remove(held);
    return placed;
}

GameObject* BrickSwapper::SwapToRealBrick(GameObject& placed) {
    // The reverse of the check in SwapToFakeBrick: a networked object is already in held form.
    if (placed.GetComponent<NetworkedObject>()) return nullptr;
    auto* attach = placed.GetComponent<BrickAttach>();
    if (!attach) return nullptr;
    RoomConnection* connection = FirstActiveConnection();
    // Removing the stored brick first would lose it when the held brick cannot be made.
    if (!connection || !connection->connected()) {
        Log::Error("Cannot take brick " + attach->GetUuid() + ": not connected to a room");
        return nullptr;
    }
    const std::string uuid = attach->GetUuid();
    // A brick placed during the tutorial was never stored: there is nothing to remove.
    if (!TutorialState::Running()) {
        if (BrickServerInterface* server = BrickServerInterface::GetInstance()) {
            server->RemoveBrick(uuid, *connection);
        } else {
            Log::Error("No backend client: brick " + uuid + " stays stored");
        }
    }
    // No client owns the new brick through this call, and takeover is allowed, so a hand can claim
    // it. The two destroy flags keep a held brick from staying behind when its owner or the last
    // client leaves.
    NetworkedObjectOptions options;
    options.ownedByThisClient = false;
    options.preventOwnershipTakeover = false;
    options.destroyWhenOwnerLeaves = true;
    options.destroyWhenLastClientLeaves = true;
    GameObject* held = connection->Instantiate(attach->swapPrefab, placed.transform().position(),
                                               placed.transform().rotation(), options);
    if (!held) {
        Log::Error("Could not make the held brick " + attach->swapPrefab + " for " + uuid);
        return nullptr;
    }
    // Colour, uuid and attached state go through the sync component so that they reach the other
    // clients. The uuid is the placed brick's own, which ties both forms to one brick.
    if (auto* sync = held->GetComponent<BuildingBrickSync>()) {
        sync->EnableNewColors();
        sync->SetColor(ColorInt::Color32ToInt(attach->Color()));
        sync->SetUuid(uuid);
        sync->SetAttached(false);
    } else {
        Log::Error("Held-brick template " + attach->swapPrefab + " has no BuildingBrickSync");
    }
    if (auto* heldAttach = held->GetComponent<BrickAttach>()) {
        heldAttach->texOffset = attach->texOffset;
        heldAttach->UpdateBrickColor();
    }
    // The placed object is switched off here, not destroyed, and not before its prefab name,
    // colour and texture offset have been read.
    placed.SetActive(false);
    return held;
}

void BrickSwapper::CreateBrickOverRPC(const Brick& brick, RoomConnection& connection) {
    SendMessageOverRPC(RPCMessage{"create", brick}, connection);
}

void BrickSwapper::DestroyBrickOverRPC(const Brick& brick, RoomConnection& connection) {
    SendMessageOverRPC(RPCMessage{"destroy", brick}, connection);
}

void BrickSwapper::SendMessageOverRPC(const RPCMessage& message, RoomConnection& connection) {
    const std::vector<std::uint8_t> bytes = RoomMessage::Encode(message);
    // A message that could not be sent is logged and not retried, and the flush is skipped.
    if (!connection.SendRoomMessage(bytes)) {
        Log::Error("Could not send the \"" + message.type + "\" room message for brick " +
                   message.brick.uuid);
        return;
    }
    // Out now rather than with the connection's next flush, up to a frame later: the other
    // players see the brick that much sooner.
    if (RoomClient* client = connection.client()) client->Flush();
}

}  // namespace tessellon
