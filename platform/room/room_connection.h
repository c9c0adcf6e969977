#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/room/avatar_registry.h"
#include "platform/room/client/room_client.h"

namespace tessellon {

class GameObject;
class NetworkedObject;

// Options of a networked object made through the room service.
struct NetworkedObjectOptions {
    bool ownedByThisClient = false;
    bool preventOwnershipTakeover = false;
    bool destroyWhenOwnerLeaves = false;
    bool destroyWhenLastClientLeaves = false;
};

// The room service as the scene sees it: joins one room, makes and removes the scene objects of
// the room's networked objects from their templates, binds model components to their models,
// carries the avatar registry, room messages and the players' voices (a voice packet goes to
// the AvatarVoice of its speaker's avatar). It polls the service in Update and sends in
// LateUpdate; every event fires on the main thread inside the frame.
//
// When the connection has joined a room, before `connectedToRoom` fires: every networked object
// of the room exists as a scene object with its models bound, the scene's model components
// (sceneModelId >= 0) are bound, and the local avatar (avatarTemplate) exists.
class RoomConnection final : public Component {
public:
    // Where the room service listens; TESSELLON_ROOMS_ADDRESS or 127.0.0.1:8421 by default.
    RoomServiceAddress serviceAddress = RoomServiceAddressFromEnvironment();
    // Other servers of the service, tried in turn when the one before does not answer.
    std::vector<RoomServiceAddress> alternateAddresses =
        AlternateRoomServiceAddressesFromEnvironment();
    std::uint32_t peerTimeoutMilliseconds = 5000;
    // The template of this client's avatar, made on joining; empty for none.
    std::string avatarTemplate;
    // The owner ticket the room download got for the room (empty when this player does not own
    // it); presented when joining.
    std::string ownerTicket;
    // What the local avatar's head and hands follow.
    Handle<Transform> rigHead;
    Handle<Transform> rigLeftHand;
    Handle<Transform> rigRightHand;

    void Connect(const std::string& roomName);
    void Disconnect();
    bool connected() const { return _client && _client->Connected(); }
    bool connecting() const { return _client && _client->Connecting(); }
    // -1 until connected.
    std::int32_t clientID() const { return _client ? _client->ClientId() : NoClient; }
    const std::string& roomName() const { return _roomName; }
    // The room's shared clock: seconds since the Unix epoch on the server.
    double roomTime() const { return _client ? _client->RoomTime() : 0.0; }

    // Sends bytes reliably to the other clients of the room.
    bool SendRoomMessage(std::span<const std::uint8_t> bytes);

    // Makes a networked object from a template; the object, its networked transforms and its
    // fresh, bound models exist when this returns. Null (logged) when not connected or the
    // template is unknown.
    GameObject* Instantiate(const std::string& templateName, const glm::vec3& position,
                            const glm::quat& rotation, const NetworkedObjectOptions& options);
    // Destroys a networked object through the room service; false when it is not one.
    bool DestroyNetworked(GameObject* object);

    AvatarRegistry& avatarRegistry() { return _avatars; }
    RoomClient* client() const { return _client.get(); }

    Event<RoomConnection&> connectedToRoom;
    Event<RoomConnection&> disconnectedFromRoom;
    // The connection, the sender's client id, the bytes, whether it came reliably.
    Event<RoomConnection&, std::int32_t, std::span<const std::uint8_t>, bool> roomMessageReceived;

    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    friend class NetworkedObject;

    GameObject* Build(const std::shared_ptr<RoomObject>& object, GameObject& root);
    GameObject* MakeLocal(const std::string& templateName, const Pose& pose,
                          const NetworkedObjectOptions& options, bool avatar);
    void OnObjectCreated(RoomObject& object);
    void OnObjectDestroyed(RoomObject& object);
    void OnConnected();
    // Hands a voice packet to the speaker's avatar voice.
    void OnVoiceFrame(std::int32_t sender, std::span<const std::uint8_t> bytes);
    void OnDisconnected();
    void BindSceneModels(bool bind);
    void Teardown();

    std::unique_ptr<RoomClient> _client;
    std::string _roomName;
    std::map<std::uint64_t, Handle<GameObject>> _objects;
    AvatarRegistry _avatars;
};

}  // namespace tessellon
