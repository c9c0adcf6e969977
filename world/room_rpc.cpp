/*
 * Turns bytes received from the room connection into changes to the bricks in the scene. Start
 * waits for a join, and Subscribe then hooks Receive to the connection's messages. Receive decodes
 * them, handles creates itself and passes destroys to RemovePlaced. Both paths look bricks up by
 * uuid in BrickStore and leave one that has a NetworkedObject alone. OnDestroy drops both
 * subscriptions, because their callbacks capture this.
 */
#include "world/room_rpc.h"

#include "common/game_events.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "snapping/brick_attach.h"
#include "world/brick_store.h"
#include "world/placed_brick_creator.h"
#include "world/room_message.h"

namespace tessellon {

void RoomRpc::Start() {
    RoomConnection* connection = roomConnection.Get();
    if (!connection) {
        Log::Error("RoomRpc has no room connection: no brick from other players will show");
        return;
    }
    _connectedToken =
        connection->connectedToRoom.Subscribe([this](RoomConnection&) { Subscribe(); });
    // Covers a connection that is already in a room, since the handler above runs only when the
    // event fires.
    if (connection->connected()) Subscribe();
}

void RoomRpc::Subscribe() {
    RoomConnection* connection = roomConnection.Get();
    if (!connection) return;
    // One handler however often the connection joins a room.
    if (_messageToken) connection->roomMessageReceived.Unsubscribe(_messageToken);
    _messageToken = connection->roomMessageReceived.Subscribe(
        [this](RoomConnection&, std::int32_t sender, std::span<const std::uint8_t> bytes, bool) {
            Receive(bytes, sender);
        });
    Log::Info("Registered for RPC events");
}

void RoomRpc::OnDestroy() {
    if (RoomConnection* connection = roomConnection.Get()) {
        connection->connectedToRoom.Unsubscribe(_connectedToken);
        // Zero means Subscribe never registered a message handler.
        if (_messageToken) connection->roomMessageReceived.Unsubscribe(_messageToken);
    }
}

void RoomRpc::Receive(std::span<const std::uint8_t> bytes, std::int32_t sender) {
    RoomMessage::Decoded decoded = RoomMessage::Decode(bytes);
    if (!decoded.message) {
        Log::Error("Refused a room message: " + decoded.error);
        return;
    }
    const RPCMessage& message = *decoded.message;
    if (message.type == "destroy") {
        RemovePlaced(message.brick.uuid, sender);
        return;
    }
    if (message.type != "create") return;
    // Set before the brick is made, so a create that then fails still counts.
    _lastCreateFrame = time().frameCount;
    GameObject* earlier = nullptr;
    // Looked up before creation, while the uuid can still only lead to the earlier brick.
    if (BrickStore* store = BrickStore::GetInstance()) earlier = store->Get(message.brick.uuid);
    const bool earlierPlaced = earlier && !earlier->GetComponent<NetworkedObject>();
    GameObject* created = PlacedBrickCreator::CreateFromBrickObject(message.brick, true);
    if (!created) {
        Log::Error("Refused the room message for brick " + message.brick.uuid +
                   ": its brick could not be made");
        return;
    }
    // The earlier brick goes only once its replacement exists, so a failed create does not remove
    // it here. The pointer test spares a brick that creation handed back itself.
    if (earlierPlaced && earlier != created) {
        if (auto* attach = earlier->GetComponent<BrickAttach>()) attach->DelayedDestroy();
    }
    GameEvents::Emit("brick-placed", BrickNotice{message.brick.uuid, message.brick.type, sender});
}

void RoomRpc::RemovePlaced(const std::string& uuid, std::int32_t sender) {
    BrickStore* store = BrickStore::GetInstance();
    GameObject* brick = store ? store->Get(uuid) : nullptr;
    // A held brick is the room service's to remove, never a message's.
    if (!brick || brick->GetComponent<NetworkedObject>()) return;
    auto* attach = brick->GetComponent<BrickAttach>();
    if (!attach) return;
    // Copied before the brick is destroyed, because the notice below still needs it.
    const std::string type = attach->normalPrefabName;
    store->Delete(uuid);
    attach->DelayedDestroy();
    GameEvents::Emit("brick-removed", BrickNotice{uuid, type, sender});
}

}  // namespace tessellon
