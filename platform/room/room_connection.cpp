/*
 * Ties a RoomClient to the scene: room objects become scene objects, and scene objects made here
 * are announced to the room. Connect creates the client and subscribes to its events; Update and
 * LateUpdate then drive it. Objects made here (MakeLocal) and objects reported by the room
 * (OnObjectCreated) meet in Build, which attaches poses, models and avatar data and records the
 * root by object id. That record lets OnObjectDestroyed find the scene object again, while
 * _avatars leads voice frames to the avatar of their sender.
 */
#include "platform/room/room_connection.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_voice.h"
#include "platform/room/model_component.h"
#include "platform/room/networked_object.h"
#include "platform/room/networked_transform.h"

namespace tessellon {

// Refuses while a connection is up or under way. A client left from an ended connection is dropped
// first, so each attempt starts with a new client and settings read from the current fields.
void RoomConnection::Connect(const std::string& roomName) {
    if (_client && (_client->Connected() || _client->Connecting())) {
        Log::Error("Room connection is already in room \"" + _roomName + "\"");
        return;
    }
    Teardown();
    RoomClientSettings settings;
    settings.address = serviceAddress;
    settings.alternates = alternateAddresses;
    settings.peerTimeoutMilliseconds = peerTimeoutMilliseconds;
    _client = std::make_unique<RoomClient>(settings);
    // The handlers are added before the client's Connect is called, so an event fired during that
    // call is not missed. They capture this, which works because this object owns the client.
    _client->connected.Add([this] { OnConnected(); });
    _client->disconnected.Add([this] { OnDisconnected(); });
    _client->objectCreated.Add([this](RoomObject& object) { OnObjectCreated(object); });
    _client->objectDestroyed.Add([this](RoomObject& object) { OnObjectDestroyed(object); });
    _client->voiceFrameReceived.Add(
        [this](std::int32_t sender, std::span<const std::uint8_t> bytes) {
            OnVoiceFrame(sender, bytes);
        });
    _client->messageReceived.Add(
        [this](std::int32_t sender, std::span<const std::uint8_t> bytes, bool reliable) {
            roomMessageReceived.Fire(*this, sender, bytes, reliable);
        });
    _roomName = roomName;
    if (!_client->Connect(roomName, ownerTicket)) {
        Log::Error("Could not start connecting to room \"" + roomName + "\"");
    }
}

// The client object stays in place after this; a later Connect replaces it through Teardown.
void RoomConnection::Disconnect() {
    if (!_client) return;
    _client->Disconnect();
    BindSceneModels(false);
    _avatars.Clear();
}

void RoomConnection::Teardown() {
    if (!_client) return;
    // The client's destructor fires nothing; the scene objects go with the scene or were
    // removed when the connection ended.
    _client.reset();
    _objects.clear();
    _avatars.Clear();
}

void RoomConnection::OnDestroy() {
    Teardown();
}

// There is no client before the first Connect or after Teardown, hence the check.
void RoomConnection::Update() {
    if (_client) _client->Update(0);
}

void RoomConnection::LateUpdate() {
    if (_client) _client->Flush();
}

// False without a client; otherwise the answer is the client's own.
bool RoomConnection::SendRoomMessage(std::span<const std::uint8_t> bytes) {
    return _client && _client->SendRoomMessage(bytes, true);
}

void RoomConnection::BindSceneModels(bool bind) {
    for (ModelComponent* component : scene().FindObjectsOfType<ModelComponent>(true)) {
        // The id is a wider signed number here but 32 bits in the room. A negative id or one above
        // 0xFFFFFFFF is skipped, as the cast below would turn it into another model's id:
        // 0x100000001 would become 1.
        if (component->sceneModelId < 0 || component->sceneModelId > 0xFFFFFFFFll) continue;
        // Unbinding does not touch _client, so only binding needs a live client.
        if (!bind) {
            component->SetModel(nullptr);
            continue;
        }
        auto model = _client->SceneModel(static_cast<std::uint32_t>(component->sceneModelId),
                                         component->Schema());
        component->SetModel(std::move(model));
    }
}

GameObject* RoomConnection::Build(const std::shared_ptr<RoomObject>& object, GameObject& root) {
    auto* networked = root.AddComponent<NetworkedObject>();
    networked->_object = object;
    networked->_connection = this;
    // A transform's slot is its place in this list. MakeLocal fills the poses from the same query,
    // so both must keep the same order for a slot to mean the same transform at each client.
    const auto transforms = root.GetComponentsInChildren<NetworkedTransform>(true);
    for (std::size_t slot = 0; slot < transforms.size(); ++slot) {
        transforms[slot]->Bind(*networked, slot);
        // An object made here already stands where its poses were read. For one from the room,
        // OnObjectCreated placed the root with pose 0, so only later slots are set: with 3
        // transforms and 2 poses, just slot 1 moves.
        if (!object->CreatedHere() && slot > 0 && slot < object->PoseCount()) {
            const Pose& pose = object->GetPose(slot);
            transforms[slot]->transform().SetPositionAndRotation(pose.position, pose.rotation);
        }
    }
    const auto models = root.GetComponentsInChildren<ModelComponent>(true);
    if (models.size() != object->Models().size()) {
        Log::Warning("Networked object \"" + object->TemplateName() + "\" has " +
                     std::to_string(object->Models().size()) + " models in the room but " +
                     std::to_string(models.size()) + " model components here");
    }
    // On a mismatch the common slots are still bound: 3 components and 2 room models bind slots 0
    // and 1, and the third component gets no model from here.
    for (std::size_t slot = 0; slot < models.size() && slot < object->Models().size(); ++slot) {
        models[slot]->SetModel(object->Model(slot));
    }
    _objects[object->Id()] = &root;
    if (object->IsAvatar()) {
        if (auto* avatar = root.GetComponent<Avatar>()) {
            avatar->_ownerId = object->Owner();
            avatar->_local = object->Owner() == clientID();
            // Only this client's own avatar gets the rig transforms; avatars of others are left
            // without them.
            if (avatar->_local) {
                avatar->_rigHead = rigHead;
                avatar->_rigLeftHand = rigLeftHand;
                avatar->_rigRightHand = rigRightHand;
            }
            _avatars.Add(*avatar);
        }
    }
    return &root;
}

// Makes the scene object first, because the poses and model schemas sent to the room are read from
// its components. The options apply to ordinary objects only; an avatar is created from its
// template name, poses and schemas.
GameObject* RoomConnection::MakeLocal(const std::string& templateName, const Pose& pose,
                                      const NetworkedObjectOptions& options, bool avatar) {
    if (!connected()) {
        Log::Error("Cannot make networked object \"" + templateName +
                   "\": not connected to a room");
        return nullptr;
    }
    GameObject* root = scene().Instantiate(templateName, pose.position, pose.rotation);
    if (root == nullptr) return nullptr;
    ObjectSpec spec;
    spec.templateName = templateName;
    for (auto* t : root->GetComponentsInChildren<NetworkedTransform>(true)) {
        Pose p;
        p.position = t->transform().position();
        p.rotation = t->transform().rotation();
        spec.poses.push_back(p);
    }
    for (auto* m : root->GetComponentsInChildren<ModelComponent>(true))
        spec.models.push_back(m->Schema());
    std::shared_ptr<RoomObject> object;
    if (avatar) {
        object = _client->CreateAvatar(templateName, spec.poses, spec.models);
    } else {
        spec.ownedByThisClient = options.ownedByThisClient;
        spec.preventOwnershipTakeover = options.preventOwnershipTakeover;
        spec.destroyWhenOwnerLeaves = options.destroyWhenOwnerLeaves;
        spec.destroyWhenLastClientLeaves = options.destroyWhenLastClientLeaves;
        object = _client->CreateObject(spec);
    }
    // The room object could not be made, so the scene object is removed again rather than left as
    // a copy that only this client has.
    if (!object) {
        scene().Destroy(root);
        return nullptr;
    }
    return Build(object, *root);
}

GameObject* RoomConnection::Instantiate(const std::string& templateName, const glm::vec3& position,
                                        const glm::quat& rotation,
                                        const NetworkedObjectOptions& options) {
    Pose pose;
    pose.position = position;
    pose.rotation = rotation;
    return MakeLocal(templateName, pose, options, false);
}

// False means that nothing was destroyed: there is no client, or the object is null or not bound
// to a room object.
bool RoomConnection::DestroyNetworked(GameObject* object) {
    if (object == nullptr || !_client) return false;
    auto* networked = object->GetComponent<NetworkedObject>();
    if (networked == nullptr || !networked->_object) return false;
    // The room object is already gone, so there is nothing to ask of the client and only the scene
    // object remains to be removed.
    if (networked->_object->IsDestroyed()) {
        scene().Destroy(object);
        return true;
    }
    _client->DestroyObject(*networked->_object);  // fires objectDestroyed: the scene object goes
    return true;
}

void RoomConnection::OnObjectCreated(RoomObject& object) {
    // The event hands over a plain reference, but NetworkedObject keeps a shared pointer, so the
    // object is looked up again by its id.
    auto shared = _client->FindObject(object.Id());
    if (!shared) return;
    const Pose& pose = object.GetPose(0);
    GameObject* root = scene().Instantiate(object.TemplateName(), pose.position, pose.rotation);
    if (root == nullptr) {
        Log::Error("Room has networked object \"" + object.TemplateName() +
                   "\" whose template this client does not know");
        return;
    }
    Build(shared, *root);
}

void RoomConnection::OnObjectDestroyed(RoomObject& object) {
    // An id without an entry is ignored, for instance when Instantiate failed for its template or
    // the map was already cleared.
    const auto it = _objects.find(object.Id());
    if (it == _objects.end()) return;
    // The handle is copied before the erase, which invalidates the iterator. It tests false when
    // the scene object no longer exists.
    Handle<GameObject> root = it->second;
    _objects.erase(it);
    if (!root) return;
    if (object.IsAvatar()) _avatars.Remove(object.Owner());
    // Models are detached before the scene object is destroyed, while the components can still be
    // reached through the root.
    for (auto* model : root->GetComponentsInChildren<ModelComponent>(true))
        model->SetModel(nullptr);
    scene().Destroy(root.Get());
}

void RoomConnection::OnVoiceFrame(std::int32_t sender, std::span<const std::uint8_t> bytes) {
    // Only a player in the room speaks; packets of anyone else are nobody's voice here.
    Avatar* avatar = _avatars.GetAvatar(sender);
    // Frames from this client itself are dropped too, so the local player's voice is not played
    // back here.
    if (avatar == nullptr || avatar->isLocal()) return;
    if (AvatarVoice* voice = avatar->gameObject().GetComponentInChildren<AvatarVoice>(true)) {
        voice->ReceiveFrame(bytes);
    }
}

void RoomConnection::OnConnected() {
    // Scene models are bound before the avatar is made and before connectedToRoom fires, so its
    // listeners find them already bound.
    BindSceneModels(true);
    if (!avatarTemplate.empty()) {
        Pose pose;
        // Without a head transform the avatar starts at the default Pose.
        if (rigHead) {
            pose.position = rigHead->position();
            pose.rotation = rigHead->rotation();
        }
        // A failed avatar is only logged; the connection stays up and connectedToRoom still fires.
        if (MakeLocal(avatarTemplate, pose, {}, true) == nullptr) {
            Log::Error("Could not make this client's avatar from \"" + avatarTemplate + "\"");
        }
    }
    Log::Info("Connected to room \"" + _roomName + "\" as client " + std::to_string(clientID()));
    connectedToRoom.Fire(*this);
}

void RoomConnection::OnDisconnected() {
    BindSceneModels(false);
    _avatars.Clear();
    _objects.clear();
    // Fired last, so listeners see scene models unbound and both the avatar and object records
    // empty.
    disconnectedFromRoom.Fire(*this);
}

}  // namespace tessellon
