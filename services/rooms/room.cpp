/*
 * Holds the state of one room, its clients, scene models and objects, and turns client requests
 * into checked changes that are passed on to the other clients. A request is validated before it
 * touches that state, and many refusals send the sender the room's own value so that its local
 * copy falls back in line. Memory is counted against both the room's limit and a wider budget, and
 * given back when state shrinks or goes. Unreliable poses are not relayed at once: they gather
 * until FlushPoses() is called. Nothing here takes a lock, so calls on one room must not overlap.
 */
#include "services/rooms/room.h"

#include <algorithm>

#include "platform/room/protocol/pose_batch_writer.h"
#include "platform/room/protocol/room_rules_model.h"

namespace tessellon {
namespace {

// A binary search, so the state must be sorted by property id. Returns null when the id is absent;
// the pointer lasts only as long as the vector is not resized.
ModelProperty* FindProperty(ModelState& state, std::uint16_t id) {
    const auto it =
        std::lower_bound(state.begin(), state.end(), id,
                         [](const ModelProperty& p, std::uint16_t v) { return p.spec.id < v; });
    return it != state.end() && it->spec.id == id ? &*it : nullptr;
}

Outcome Result(Verdict verdict, std::string why = {}) {
    return {verdict, std::move(why)};
}

// Counts capacity, not length, because that is what the string really holds on to. Values other
// than text live inside the property itself and add nothing.
std::size_t TextBytes(const PropertyValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text == nullptr ? 0 : text->capacity();
}

// The map node, the record and the object's vectors, roughly; a little more than they take.
constexpr std::size_t ObjectOverhead = 256;
constexpr std::size_t SceneModelOverhead = 96;

}  // namespace

// Short texts stored inside the string object are counted by sizeof and again by TextBytes(), so
// the estimate errs on the high side.
std::size_t FootprintOf(const ModelState& model) {
    std::size_t bytes = sizeof(ModelState) + model.capacity() * sizeof(ModelProperty);
    for (const ModelProperty& property : model) bytes += TextBytes(property.value);
    return bytes;
}

// RemoveObject() and Leave() compute this afresh to know how much to give back. Anything that
// changes an object's size in place must therefore adjust the charge by the same amount, as
// SetProperties() does.
std::size_t FootprintOf(const ObjectState& object) {
    std::size_t bytes =
        ObjectOverhead + object.templateName.capacity() + object.poses.capacity() * sizeof(Pose);
    for (const ModelState& model : object.models) bytes += FootprintOf(model);
    return bytes;
}

Room::Room(std::string name, RoomLimits limits, RoomOutbox& outbox, MemoryBudget& budget)
    : _name(std::move(name)), _limits(limits), _outbox(outbox), _budget(budget) {}

Room::~Room() {
    // The budget outlives the room, so whatever is still charged is returned here. The minimum
    // keeps the unsigned counter from wrapping below zero.
    _budget.used -= std::min(_budget.used, _bytes);
}

// Both limits must hold, and landing exactly on one still fits: with 900 bytes used of 1000, 100
// more pass and 101 do not.
bool Room::Fits(std::size_t bytes) const {
    return _bytes + bytes <= _limits.maxBytes && _budget.used + bytes <= _budget.limit;
}

// Charges without checking; callers must have asked Fits() first or know that the growth is
// acceptable.
void Room::Add(std::size_t bytes) {
    _bytes += bytes;
    _budget.used += bytes;
}

bool Room::Take(std::size_t bytes) {
    if (!Fits(bytes)) return false;
    Add(bytes);
    return true;
}

void Room::Give(std::size_t bytes) {
    // Cut to what this room has charged, so that it can neither wrap its own counter nor hand back
    // bytes that belong to others in the budget.
    bytes = std::min(bytes, _bytes);
    _bytes -= bytes;
    _budget.used -= std::min(_budget.used, bytes);
}

Outcome Room::RefuseForMemory(std::int32_t sender, const std::string& what) {
    const bool roomFull = _bytes >= _limits.maxBytes / 2;
    std::string text = what + " would take the " +
                       (roomFull ? "room beyond its " + std::to_string(_limits.maxBytes)
                                 : "room service beyond its " + std::to_string(_budget.limit)) +
                       " bytes";
    // Tells the sender in words why the request failed. It does not repair the sender's copy;
    // callers send that correction themselves beforehand where one is needed.
    SendTo(sender, RoomChannel::Reliable,
           Encode<MessageKind::RequestRefused>(RequestRefusedMessage{text}));
    return Result(Verdict::Refused, std::move(text));
}

void Room::SendTo(std::int32_t clientId, RoomChannel channel,
                  const std::vector<std::uint8_t>& bytes) {
    const auto it = _clients.find(clientId);
    // A client that has already left is skipped silently, so callers need not check.
    if (it == _clients.end()) return;
    const ConnectionId connection = it->second.connection;
    _outbox.Send(std::span(&connection, 1), channel, bytes);
}

void Room::SendToAll(RoomChannel channel, const std::vector<std::uint8_t>& bytes) {
    // NoClient matches no joined client, so nobody is left out.
    SendToOthers(NoClient, channel, bytes);
}

void Room::SendToOthers(std::int32_t except, RoomChannel channel,
                        const std::vector<std::uint8_t>& bytes) {
    // The list is a member so that its storage is reused between sends. The outbox gets all
    // recipients in one call with bytes that were encoded once.
    _recipients.clear();
    for (const auto& [id, client] : _clients) {
        if (id != except) _recipients.push_back(client.connection);
    }
    if (!_recipients.empty()) _outbox.Send(_recipients, channel, bytes);
}

const ObjectState* Room::FindObject(std::uint64_t id) const {
    const auto it = _objects.find(id);
    return it == _objects.end() ? nullptr : &it->second.state;
}

// Brings a new client up to date by replaying the room as ordinary messages: welcome, scene
// models, objects, the clients already there, then JoinComplete to mark the end. The others hear
// of the newcomer only after that.
std::int32_t Room::Join(ConnectionId connection, double serverTime) {
    const std::int32_t id = _nextClientId++;
    // Must come before the first SendTo(), which looks the connection up here.
    _clients[id] = ClientRecord{connection};
    SendTo(id, RoomChannel::Reliable,
           Encode<MessageKind::Welcome>(WelcomeMessage{id, serverTime, _name}));
    for (const auto& [modelId, state] : _sceneModels) {
        SendTo(id, RoomChannel::Reliable,
               Encode<MessageKind::SceneModelState>(SceneModelMessage{modelId, state}));
    }
    // Objects are sent in the order they were created, which the map's own order by id does not
    // give; the sequence number from CreateObject() does.
    std::vector<const ObjectRecord*> ordered;
    ordered.reserve(_objects.size());
    for (const auto& [objectId, record] : _objects) ordered.push_back(&record);
    std::sort(ordered.begin(), ordered.end(), [](const ObjectRecord* a, const ObjectRecord* b) {
        return a->sequence < b->sequence;
    });
    for (const auto* record : ordered) {
        SendTo(id, RoomChannel::Reliable,
               Encode<MessageKind::ObjectCreated>(ObjectMessage{record->state}));
    }
    for (const auto& [otherId, client] : _clients) {
        if (otherId == id) continue;
        SendTo(id, RoomChannel::Reliable,
               Encode<MessageKind::ClientJoined>(ClientIdMessage{otherId}));
    }
    SendTo(id, RoomChannel::Reliable, Encode<MessageKind::JoinComplete>());
    SendToOthers(id, RoomChannel::Reliable, Encode<MessageKind::ClientJoined>(ClientIdMessage{id}));
    return id;
}

// Removes an object and tells everyone but `except`, typically the client that has already removed
// its own copy. An unknown id does nothing.
void Room::RemoveObject(std::uint64_t id, std::int32_t except) {
    const auto it = _objects.find(id);
    if (it == _objects.end()) return;
    const auto& state = it->second.state;
    if ((state.flags & ObjectFlag::IsAvatar) != 0) {
        // Frees the owner to create another avatar. When called from Leave() the client is already
        // gone and the lookup finds nothing.
        if (auto client = _clients.find(state.owner); client != _clients.end()) {
            client->second.hasAvatar = false;
        }
    }
    // Measured before the erase, which ends the life of `state`.
    Give(FootprintOf(state));
    _objects.erase(it);
    DropPendingPoses(id);
    SendToOthers(except, RoomChannel::Reliable,
                 Encode<MessageKind::ObjectDestroyed>(ObjectIdMessage{id}));
}

void Room::Leave(std::int32_t clientId, double now) {
    // Erased first, so that none of the messages below go to the leaver and a second call for the
    // same client does nothing.
    if (_clients.erase(clientId) == 0) return;
    _owners.erase(clientId);
    // The ids are collected first because RemoveObject() erases from _objects, which must not
    // happen while the loop walks it. Sorting makes the order of the messages predictable.
    std::vector<std::uint64_t> owned;
    for (const auto& [id, record] : _objects) {
        if (record.state.owner == clientId) owned.push_back(id);
    }
    std::sort(owned.begin(), owned.end());
    for (const auto id : owned) {
        auto& state = _objects.at(id).state;
        if ((state.flags & (ObjectFlag::DestroyWhenOwnerLeaves | ObjectFlag::IsAvatar)) != 0) {
            RemoveObject(id, NoClient);
        } else {
            // The object outlives its owner: it stays in place without one, and any client may
            // then request it.
            state.owner = NoClient;
            DropPendingPoses(id);
            SendToAll(RoomChannel::Reliable,
                      Encode<MessageKind::OwnerChanged>(OwnerChangedMessage{id, NoClient}));
        }
    }
    SendToAll(RoomChannel::Reliable, Encode<MessageKind::ClientLeft>(ClientIdMessage{clientId}));
    if (_clients.empty()) {
        // No messages are sent for these, since nobody is left to receive them. Objects without
        // the flag, and the scene models, stay for whoever joins next.
        std::erase_if(_objects, [this](const auto& entry) {
            if ((entry.second.state.flags & ObjectFlag::DestroyWhenLastClientLeaves) == 0) {
                return false;
            }
            Give(FootprintOf(entry.second.state));
            return true;
        });
        _pendingPoses.clear();
        _emptySince = now;
    }
}

// Finds a model by scope and reports who controls it through `owner`. Scene models have no owner,
// so they yield NoClient, as does a failed lookup of a model's object; a null result means there
// is no such model.
ModelState* Room::FindModel(const ModelRef& ref, std::int32_t* owner) {
    *owner = NoClient;
    if (ref.scope == ModelScope::Scene) {
        const auto it = _sceneModels.find(static_cast<std::uint32_t>(ref.key));
        return it == _sceneModels.end() ? nullptr : &it->second;
    }
    const auto it = _objects.find(ref.key);
    if (it == _objects.end()) return nullptr;
    auto& state = it->second.state;
    if (ref.slot >= state.models.size()) return nullptr;
    *owner = state.owner;
    return &state.models[ref.slot];
}

void Room::AddOwner(std::int32_t clientId) {
    // Only a present client can be an owner: Leave() is what removes the id, and it returns early
    // for a client it does not know.
    if (_clients.contains(clientId)) _owners.insert(clientId);
}

// A room counts as unlocked when it has no rules model, when that model lacks the property, or
// when the value is not a bool.
bool Room::Locked() const {
    const auto rules = _sceneModels.find(RoomRulesModel::SceneModelId);
    if (rules == _sceneModels.end()) return false;
    for (const ModelProperty& property : rules->second) {
        if (property.spec.id == RoomRulesModel::Locked) {
            const bool* locked = std::get_if<bool>(&property.value);
            return locked && *locked;
        }
    }
    return false;
}

bool Room::RuleChangeAllowed(std::int32_t sender, const PropertiesMessage& m) const {
    if (!_limits.guardRules || m.ref.scope != ModelScope::Scene ||
        m.ref.key != RoomRulesModel::SceneModelId || IsOwner(sender)) {
        return true;
    }
    // Anyone may lock the room (a backend that refuses a player's change because the room is
    // locked has that player lock it); nothing else of the rules is theirs to change.
    for (const PropertyEntry& entry : m.entries) {
        // Every entry has to pass, so one foreign entry spoils the whole change: Locked=true alone
        // is allowed, while Locked=false, or Locked=true together with another rule, is not.
        const bool* value = std::get_if<bool>(&entry.value);
        if (entry.id != RoomRulesModel::Locked || !value || !*value) return false;
    }
    return true;
}

// Applies a change to all its properties or to none. The order matters: validate, acknowledge,
// check permission, check memory, and only then write and relay.
Outcome Room::SetProperties(std::int32_t sender, const PropertiesMessage& m, RoomChannel channel) {
    std::int32_t owner = NoClient;
    ModelState* model = FindModel(m.ref, &owner);
    if (model == nullptr) {
        // An existing object without that slot means a wrong request. A missing object can simply
        // be one that was destroyed while the change was on its way, hence Stale below.
        if (m.ref.scope == ModelScope::Object && _objects.contains(m.ref.key)) {
            return Result(Verdict::Malformed, "object has no model " + std::to_string(m.ref.slot));
        }
        return Result(Verdict::Stale, "change for a model the room does not have");
    }
    // Checks every entry before anything is sent or written. The later loops rely on this when
    // they use FindProperty() without testing for null.
    for (const auto& entry : m.entries) {
        const ModelProperty* property = FindProperty(*model, entry.id);
        if (property == nullptr) {
            return Result(Verdict::Malformed, "model has no property " + std::to_string(entry.id));
        }
        if (property->spec.type != TypeOf(entry.value)) {
            return Result(Verdict::Malformed, "property " + std::to_string(entry.id) + " is a " +
                                                  PropertyTypeName(property->spec.type) +
                                                  ", not a " +
                                                  PropertyTypeName(TypeOf(entry.value)));
        }
    }
    const bool reliable = channel == RoomChannel::Reliable;
    // Sent even if the change is refused below, because the correction has to follow an
    // acknowledgement. Unreliable changes get neither.
    if (reliable) {
        PropertiesAckMessage ack{m.ref, {}};
        for (const auto& entry : m.entries) ack.ids.push_back(entry.id);
        SendTo(sender, RoomChannel::Reliable, Encode<MessageKind::PropertiesAck>(ack));
    }
    // Models without an owner, which includes all scene models, are open to any client, subject to
    // the room rules.
    const bool notTheirs = owner != NoClient && owner != sender;
    if (notTheirs || !RuleChangeAllowed(sender, m)) {
        if (reliable) {
            // After the acknowledgement, so the sender applies it: it puts the sender's copy back
            // on the room's value.
            PropertiesMessage correction{m.ref, {}};
            for (const auto& entry : m.entries) {
                correction.entries.push_back({entry.id, FindProperty(*model, entry.id)->value});
            }
            SendTo(sender, RoomChannel::Reliable,
                   Encode<MessageKind::PropertiesChanged>(correction));
        }
        return Result(Verdict::Refused,
                      notTheirs ? "model of an object owned by client " + std::to_string(owner)
                                : std::string("room rules change by a client that does not own "
                                              "the room"));
    }
    // Longer texts take more of the budgets; a change that would exceed one is undone on
    // the sender's side with the room's values.
    std::size_t before = 0;
    std::size_t incoming = 0;
    for (const auto& entry : m.entries) {
        before += TextBytes(FindProperty(*model, entry.id)->value);
        incoming += TextBytes(entry.value);
    }
    // Only growth is checked, so a change that shortens text passes even when a budget is full.
    // Replacing 20 bytes of text with 120 needs room for the 100 extra.
    if (incoming > before && !Fits(incoming - before)) {
        if (reliable) {
            PropertiesMessage correction{m.ref, {}};
            for (const auto& entry : m.entries) {
                correction.entries.push_back({entry.id, FindProperty(*model, entry.id)->value});
            }
            SendTo(sender, RoomChannel::Reliable,
                   Encode<MessageKind::PropertiesChanged>(correction));
        }
        return RefuseForMemory(sender,
                               "a change of " + std::to_string(incoming - before) + " more bytes");
    }
    for (const auto& entry : m.entries) FindProperty(*model, entry.id)->value = entry.value;
    // Measured again from the stored values, because a string may keep its larger buffer when a
    // shorter text is assigned. Charging `incoming` instead would let the count drift from what is
    // held.
    std::size_t after = 0;
    for (const auto& entry : m.entries) after += TextBytes(FindProperty(*model, entry.id)->value);
    if (after >= before) {
        Add(after - before);
    } else {
        Give(before - after);
    }
    // The sender is left out since it already has these values; the others get the change on the
    // channel it came in on.
    SendToOthers(sender, channel, Encode<MessageKind::PropertiesChanged>(m));
    return {};
}

Outcome Room::CreateSceneModel(std::int32_t sender, const SceneModelMessage& m) {
    // The first creation wins, so clients that each try to create the same scene model end up with
    // one shared state.
    if (const auto it = _sceneModels.find(m.modelId); it != _sceneModels.end()) {
        // Another client made it first; the sender takes the room's values.
        SendTo(sender, RoomChannel::Reliable,
               Encode<MessageKind::SceneModelState>(SceneModelMessage{m.modelId, it->second}));
        return {};
    }
    if (_sceneModels.size() >= _limits.maxSceneModels) {
        return Result(Verdict::Refused, "room has the most scene models it may have");
    }
    // Charged before the insert, so a model that does not fit leaves no trace in the room.
    if (!Take(SceneModelOverhead + FootprintOf(m.state))) {
        return RefuseForMemory(
            sender, "a scene model of " + std::to_string(FootprintOf(m.state)) + " bytes");
    }
    // A copy, because the rules may need correcting and the request itself is const.
    SceneModelMessage made = m;
    bool corrected = false;
    if (_limits.guardRules && m.modelId == RoomRulesModel::SceneModelId && !IsOwner(sender)) {
        // A new room starts with every rule off; a non-owner may only start it locked.
        for (ModelProperty& property : made.state) {
            // The lock is kept as sent, since any client may lock a room. Only bool rules that are
            // on get switched off; other types pass unchanged.
            if (property.spec.id == RoomRulesModel::Locked) continue;
            if (bool* on = std::get_if<bool>(&property.value); on && *on) {
                *on = false;
                corrected = true;
            }
        }
    }
    _sceneModels.emplace(made.modelId, made.state);
    SendToOthers(sender, RoomChannel::Reliable, Encode<MessageKind::SceneModelState>(made));
    // The model exists by now despite the Refused verdict, which reports only that its values were
    // altered. The sender needs the altered state because SendToOthers() skipped it.
    if (corrected) {
        SendTo(sender, RoomChannel::Reliable, Encode<MessageKind::SceneModelState>(made));
        return Result(Verdict::Refused, "room rules made by a client that does not own the room");
    }
    return {};
}

// Adds an object the sender has already made locally. Malformed requests just return a verdict,
// while refusals also tell the sender to destroy its copy.
Outcome Room::CreateObject(std::int32_t sender, const ObjectState& object) {
    // The id carries its creator's client id, so clients can choose ids on their own without
    // colliding with each other.
    if (ObjectIdCreator(object.id) != sender) {
        return Result(Verdict::Malformed, "object id belongs to another client");
    }
    if (_objects.contains(object.id)) return Result(Verdict::Malformed, "object id already used");
    if (object.owner != NoClient && object.owner != sender) {
        return Result(Verdict::Malformed, "new object owned by another client");
    }
    const auto refuse = [&](std::string why) {
        SendTo(sender, RoomChannel::Reliable,
               Encode<MessageKind::ObjectDestroyed>(ObjectIdMessage{object.id}));
        return Result(Verdict::Refused, std::move(why));
    };
    if (_objects.size() >= _limits.maxObjects)
        return refuse("room has the most objects it may have");
    // A refusal further down leaves a gap in the sequence, which is harmless because Join() only
    // compares the numbers.
    ObjectRecord record{_nextSequence++, object};
    if ((object.flags & ObjectFlag::IsAvatar) != 0) {
        if (object.owner != sender) return Result(Verdict::Malformed, "avatar without its owner");
        // Throws if the sender is not in the room, so callers must pass a joined client.
        auto& client = _clients.at(sender);
        if (client.hasAvatar) return refuse("client already has an avatar");
        client.hasAvatar = true;
        // Set on the stored record whatever the client sent, so an avatar can neither be taken
        // over nor outlive its owner, and the others receive it with these flags.
        record.state.flags |=
            ObjectFlag::PreventOwnershipTakeover | ObjectFlag::DestroyWhenOwnerLeaves;
    }
    if (!Take(FootprintOf(record.state))) {
        // Undoes the mark set above; otherwise the client could not create an avatar for the rest
        // of its stay.
        if ((object.flags & ObjectFlag::IsAvatar) != 0) _clients.at(sender).hasAvatar = false;
        SendTo(sender, RoomChannel::Reliable,
               Encode<MessageKind::ObjectDestroyed>(ObjectIdMessage{object.id}));
        return RefuseForMemory(
            sender, "an object of " + std::to_string(FootprintOf(record.state)) + " bytes");
    }
    // Encoded before the record is moved into the map, after which its contents are gone from
    // here.
    const auto bytes = Encode<MessageKind::ObjectCreated>(ObjectMessage{record.state});
    _objects.emplace(object.id, std::move(record));
    SendToOthers(sender, RoomChannel::Reliable, bytes);
    return {};
}

Outcome Room::DestroyObject(std::int32_t sender, std::uint64_t objectId) {
    const auto it = _objects.find(objectId);
    if (it == _objects.end()) return Result(Verdict::Stale, "destroy of an unknown object");
    const auto& state = it->second.state;
    // An object without an owner may be destroyed by any client.
    if (state.owner != NoClient && state.owner != sender) {
        // The sender removed its copy already; give it back.
        SendTo(sender, RoomChannel::Reliable,
               Encode<MessageKind::ObjectCreated>(ObjectMessage{state}));
        return Result(Verdict::Refused,
                      "destroy of an object owned by client " + std::to_string(state.owner));
    }
    // The sender is passed as the exception because its own copy is already gone.
    RemoveObject(objectId, sender);
    return {};
}

// Restates the room's view of the owner to one client whose request was turned down, so that it
// drops what it assumed.
void Room::SendOwner(std::int32_t to, const ObjectState& object) {
    SendTo(to, RoomChannel::Reliable,
           Encode<MessageKind::OwnerChanged>(OwnerChangedMessage{object.id, object.owner}));
}

Outcome Room::RequestOwnership(std::int32_t sender, std::uint64_t objectId) {
    const auto it = _objects.find(objectId);
    if (it == _objects.end()) return Result(Verdict::Stale, "ownership of an unknown object");
    auto& state = it->second.state;
    if (state.owner == sender) return {};
    // The flag protects only an object that is owned; once it has no owner, anyone may take it.
    if (state.owner != NoClient && (state.flags & ObjectFlag::PreventOwnershipTakeover) != 0) {
        SendOwner(sender, state);
        return Result(Verdict::Refused,
                      "object prevents takeover from client " + std::to_string(state.owner));
    }
    state.owner = sender;
    // A waiting pose from the previous owner must not go out after the change and move the object
    // under its new owner.
    DropPendingPoses(objectId);
    // Goes to the requester too, as its confirmation.
    SendToAll(RoomChannel::Reliable,
              Encode<MessageKind::OwnerChanged>(OwnerChangedMessage{objectId, sender}));
    return {};
}

Outcome Room::ClearOwnership(std::int32_t sender, std::uint64_t objectId) {
    const auto it = _objects.find(objectId);
    if (it == _objects.end()) return Result(Verdict::Stale, "ownership of an unknown object");
    auto& state = it->second.state;
    // An avatar always keeps its owner, so even the owner cannot clear it.
    if (state.owner != sender || (state.flags & ObjectFlag::IsAvatar) != 0) {
        SendOwner(sender, state);
        return Result(Verdict::Refused, "clearing ownership the client does not hold");
    }
    state.owner = NoClient;
    DropPendingPoses(objectId);
    SendToAll(RoomChannel::Reliable,
              Encode<MessageKind::OwnerChanged>(OwnerChangedMessage{objectId, NoClient}));
    return {};
}

Outcome Room::UpdatePose(std::int32_t sender, const PoseMessage& m, RoomChannel channel) {
    const auto it = _objects.find(m.objectId);
    if (it == _objects.end()) return Result(Verdict::Stale, "pose of an unknown object");
    auto& state = it->second.state;
    if (m.slot >= state.poses.size()) {
        return Result(Verdict::Malformed, "object has no transform " + std::to_string(m.slot));
    }
    if (state.owner != sender)
        return Result(Verdict::Refused, "pose from a client that is not the owner");
    // Stored at once whatever the channel, so that a client joining before the next flush gets the
    // current pose.
    state.poses[m.slot] = m.pose;
    const auto key = std::make_pair(m.objectId, m.slot);
    if (channel == RoomChannel::Reliable) {
        // A reliable pose is an owner's last word; a waiting older one must not follow it.
        _pendingPoses.erase(key);
        SendToOthers(sender, RoomChannel::Reliable, Encode<MessageKind::PoseChanged>(m));
        return {};
    }
    // Only the newest pose per object and slot waits: three updates of one slot between two
    // flushes go out as a single record with the third pose.
    _pendingPoses.insert_or_assign(key, PendingPose{sender, m.pose});
    return {};
}

void Room::DropPendingPoses(std::uint64_t objectId) {
    // Keys sort by object and then slot, so this range covers slots 0 to 255 of one object and
    // touches no other.
    const auto first = _pendingPoses.lower_bound({objectId, 0});
    const auto last = _pendingPoses.upper_bound({objectId, 0xFF});
    _pendingPoses.erase(first, last);
}

// Sends each client the waiting poses of everyone but itself. If A has two waiting and B one, then
// A receives one, B two and a third client all three.
void Room::FlushPoses() {
    if (_pendingPoses.empty()) return;
    // Each pose is encoded once here and the bytes are reused for every client.
    _poseRecords.clear();
    for (const auto& [key, pending] : _pendingPoses) {
        _poseRecords.push_back(PoseBatchWriter::Record({key.first, key.second, pending.pose}));
    }
    for (const auto& [clientId, client] : _clients) {
        PoseBatchWriter batch;
        std::size_t index = 0;
        for (const auto& [key, pending] : _pendingPoses) {
            // The index advances before the skip below, so that _poseRecords stays in step with
            // _pendingPoses, which is walked in the same order.
            const auto& record = _poseRecords[index++];
            if (pending.sender == clientId) continue;
            // The batch is full: it is sent as it stands, and the record that did not fit starts
            // the next one.
            if (!batch.Add(record)) {
                _outbox.Send(std::span(&client.connection, 1), RoomChannel::Unreliable,
                             batch.Take());
                batch.Add(record);
            }
        }
        if (!batch.Empty()) {
            _outbox.Send(std::span(&client.connection, 1), RoomChannel::Unreliable, batch.Take());
        }
    }
    _pendingPoses.clear();
}

Outcome Room::RelayRoomMessage(std::int32_t sender, std::vector<std::uint8_t> bytes,
                               RoomChannel channel) {
    // Room messages carry new placed bricks: in a locked room only the owner builds.
    if (_limits.guardRules && !IsOwner(sender) && Locked()) {
        return Result(Verdict::Refused, "room message from a non-owner in a locked room");
    }
    // Any channel other than Reliable is mapped to Unreliable, so room messages cannot travel on
    // the voice channel. The payload is passed on unread, labelled with its sender.
    SendToOthers(sender,
                 channel == RoomChannel::Reliable ? RoomChannel::Reliable : RoomChannel::Unreliable,
                 Encode<MessageKind::RoomMessageReceived>({sender, std::move(bytes)}));
    return {};
}

// Frames are relayed without looking at the room rules, so voice keeps working in a locked room.
Outcome Room::RelayVoiceFrame(std::int32_t sender, std::vector<std::uint8_t> bytes) {
    SendToOthers(sender, RoomChannel::Voice,
                 Encode<MessageKind::VoiceFrameReceived>({sender, std::move(bytes)}));
    return {};
}

}  // namespace tessellon
