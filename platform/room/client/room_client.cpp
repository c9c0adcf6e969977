/*
 * Runs the client end of a room connection over ENet. Connect only opens the transport; the rest
 * happens in Update, which has to be called regularly: it sends queued changes, polls the socket,
 * joins once the transport is up and hands received packets to HandlePacket. Changes to objects
 * and models take effect locally at once and are then sent, without waiting for an answer.
 * Property changes collect in a queue that Flush empties, while other messages leave through Send,
 * which flushes first when the message is reliable. Every end of a connection passes through
 * EndConnection, which detaches the models before any handler runs.
 */
#include "platform/room/client/room_client.h"

#include <enet/enet.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>

namespace tessellon {
namespace {

// ENet's setup is global to the process, so all clients share one call. A failure is logged and
// not tried again.
void InitializeEnetOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) Log::Error("ENet failed to initialise");
    });
}

void KeepUnreliableTraffic(ENetPeer* peer) {
    // The transport's unreliable throttle takes a rise in round-trip time for congestion and
    // then drops a share of the unreliable packets before they are sent. A host is serviced
    // once per frame, so acknowledgements wait up to a frame and the round trip swings by a
    // frame time with no congestion at all: the throttle would drop poses for nothing. Unreliable
    // traffic is bounded where it is made (send rates, the server's pose tick that keeps only the
    // newest pose, per-client limits), so the throttle is held open. Either side may set this;
    // the transport passes it to the other end of the connection.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    // A deceleration of 0 keeps the throttle from falling but does not raise it, so it is also set
    // to full here.
    peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
}

}  // namespace

// Splits at the last colon, so the host itself may contain colons. An empty host, port 0, a port
// above 65535 and anything after the digits are refused.
std::optional<RoomServiceAddress> ParseRoomServiceAddress(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const auto portText = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port == 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return RoomServiceAddress{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(port)};
}

// One bad entry refuses the whole list. That includes a trailing comma, which leaves an empty last
// entry, while spaces are not trimmed and become part of the host.
std::optional<std::vector<RoomServiceAddress>> ParseRoomServiceAddresses(std::string_view text) {
    std::vector<RoomServiceAddress> addresses;
    while (true) {
        const auto comma = text.find(',');
        auto address = ParseRoomServiceAddress(text.substr(0, comma));
        if (!address) return std::nullopt;
        addresses.push_back(std::move(*address));
        if (comma == std::string_view::npos) return addresses;
        text.remove_prefix(comma + 1);
    }
}

namespace {

// The result has at least one entry, which the two functions below rely on when they take or erase
// the first. An unset variable gives the default silently, an unreadable one with a warning.
std::vector<RoomServiceAddress> AddressesFromEnvironment() {
    if (const char* value = std::getenv("TESSELLON_ROOMS_ADDRESS")) {
        if (auto parsed = ParseRoomServiceAddresses(value)) return *parsed;
        Log::Warning(
            std::string("TESSELLON_ROOMS_ADDRESS is not HOST:PORT[,HOST:PORT...], using ") +
            DefaultRoomHost + ":" + std::to_string(DefaultRoomPort));
    }
    return {RoomServiceAddress{}};
}

std::string Describe(const RoomServiceAddress& address) {
    return address.host + ":" + std::to_string(address.port);
}

}  // namespace

RoomServiceAddress RoomServiceAddressFromEnvironment() {
    return AddressesFromEnvironment().front();
}

// Everything after the first address; empty when only one is given.
std::vector<RoomServiceAddress> AlternateRoomServiceAddressesFromEnvironment() {
    auto addresses = AddressesFromEnvironment();
    addresses.erase(addresses.begin());
    return addresses;
}

RoomClient::RoomClient(RoomClientSettings settings) : _settings(std::move(settings)) {
    InitializeEnetOnce();
}

RoomClient::~RoomClient() {
    // Nobody hears of the objects going away while the client itself is being destroyed: the
    // handlers may belong to things that are gone already.
    objectDestroyed.Clear();
    Disconnect();
}

// Taken from the steady clock, so a change of the system's time of day does not disturb the ping
// schedule or the room time.
double RoomClient::LocalSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _epoch).count();
}

bool RoomClient::Connecting() const {
    return _state == State::Transport || _state == State::Joining;
}

// True means only that the attempt has started; whether a server answers shows in later calls of
// Update. When the transport cannot be started the state stays Disconnected, so Connect can be
// called again.
bool RoomClient::Connect(const std::string& roomName, const std::string& ownerTicket) {
    if (_state != State::Disconnected) {
        Log::Error("Room client is already connecting or connected to \"" + _roomName + "\"");
        return false;
    }
    if (!IsValidRoomName(roomName, _settings.limits.maxNameBytes)) {
        Log::Error("Room name \"" + roomName + "\" is not a valid room name");
        return false;
    }
    // Set before StartTransport, which adds to the list of tried addresses. The alternates are
    // copied because OnTransportEnded uses them up, and the next Connect needs the full list
    // again.
    _untried = _settings.alternates;
    _tried.clear();
    _redirected = false;
    _endReason.clear();
    if (!StartTransport(_settings.address)) return false;
    _roomName = roomName;
    _ownerTicket = ownerTicket;
    _state = State::Transport;
    _clientId = NoClient;
    _otherClients.clear();
    _joinComplete = false;
    _haveClockSample = false;
    _clockSamples.clear();
    _clockPingsSent = 0;
    _nextObjectCounter = 1;
    return true;
}

// Replaces any transport there is with a new one to the given address. The lookup of the host name
// can block the caller.
bool RoomClient::StartTransport(const RoomServiceAddress& to) {
    CloseTransport();
    _connectedTo = Describe(to);
    // Noted before anything can fail, so an address that does not resolve is also named in the
    // final message. Two attempts read "a:1, b:2".
    _tried += (_tried.empty() ? "" : ", ") + _connectedTo;
    ENetAddress address{};
    if (enet_address_set_host(&address, to.host.c_str()) != 0) {
        Log::Error("Room service host \"" + to.host + "\" does not resolve");
        return false;
    }
    address.port = to.port;
    // No bound address, since this side only calls out, and one peer, the room service. The two
    // zeros leave the bandwidth unlimited.
    _host = enet_host_create(nullptr, 1, RoomChannelCount, 0, 0);
    if (_host == nullptr) {
        Log::Error("Room client could not open a UDP socket");
        return false;
    }
    // The protocol version travels with the connection request, so the service has it before the
    // Join message arrives.
    _peer = enet_host_connect(_host, &address, RoomChannelCount, RoomProtocolVersion);
    if (_peer == nullptr) {
        Log::Error("Room client could not start a connection");
        // A host without a peer is of no use, and a null host is how Update and CloseTransport
        // know that there is nothing to do.
        enet_host_destroy(_host);
        _host = nullptr;
        return false;
    }
    const auto timeout = _settings.peerTimeoutMilliseconds;
    // The first 0 keeps ENet's default retry limit. With equal minimum and maximum, the peer is
    // given up once a reliable packet has gone unacknowledged for that time.
    enet_peer_timeout(_peer, 0, timeout, timeout);
    // A move to another server starts again from the transport stage. On a first attempt the state
    // is still Disconnected, and Connect sets it after this returns.
    if (_state != State::Disconnected) _state = State::Transport;
    return true;
}

// Drops the transport without touching the state, the objects or the handlers, so trying the next
// server goes unnoticed outside. The totals are read from the host and have to be collected before
// it is destroyed.
void RoomClient::CloseTransport() {
    if (_host == nullptr) return;
    if (_peer != nullptr) enet_peer_disconnect_now(_peer, 0);
    CollectTransportTotals();
    enet_host_destroy(_host);
    _host = nullptr;
    _peer = nullptr;
}

// Leaving on purpose gives no end reason and does not fire the disconnected event, but
// objectDestroyed still fires for each object.
void RoomClient::Disconnect() {
    _endReason.clear();
    if (_state == State::Disconnected) return;
    if (_peer != nullptr) {
        enet_peer_disconnect_now(_peer, 0);
    }
    EndConnection(false, "");
}

void RoomClient::EndConnection(bool fireDisconnected, const std::string& why) {
    if (!why.empty()) Log::Info("Room connection to \"" + _roomName + "\" ended: " + why);
    // Set first, so that handlers called further down already find the client disconnected and may
    // start a new connection.
    _state = State::Disconnected;
    CollectTransportTotals();
    if (_host != nullptr) enet_host_destroy(_host);
    _host = nullptr;
    _peer = nullptr;
    _outgoing.clear();
    _outgoingOrder.clear();
    // Moved out so that handlers can look up or change objects while this loop runs over its own
    // copy. All objects are marked and detached before the first event, so no handler meets one
    // that is half alive.
    auto objects = std::move(_objects);
    _objects.clear();
    for (auto& [id, object] : objects) {
        object->_destroyed = true;
        for (auto& model : object->_models) model->_client = nullptr;
    }
    for (auto& [id, model] : _sceneModels) model->_client = nullptr;
    _sceneModels.clear();
    for (auto& [id, object] : objects) objectDestroyed.Fire(*object);
    _otherClients.clear();
    if (fireDisconnected) disconnected.Fire();
    // The id outlasts the handlers, which can still ask who this client was. If one of them has
    // called Connect, the state is no longer Disconnected and the new connection's id is left
    // alone.
    if (_state == State::Disconnected) _clientId = NoClient;
}

void RoomClient::Send(RoomChannel channel, const std::vector<std::uint8_t>& bytes) {
    if (_peer == nullptr) return;
    // Property changes queued earlier have to leave before this message, for example before the
    // one that destroys their object. Flush builds its own packets and does not come back here.
    if (channel == RoomChannel::Reliable) Flush();
    const enet_uint32 flags = channel == RoomChannel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (packet == nullptr) return;
    if (enet_peer_send(_peer, static_cast<enet_uint8>(channel), packet) != 0) {
        // ENet takes the packet over only when the send succeeds; otherwise it is still ours to
        // free.
        enet_packet_destroy(packet);
    }
}

// Holds at most one entry per property until the next Flush, and the last write wins: 3 and then 5
// within a frame sends only 5. Outside a joined room the change is not queued.
void RoomClient::QueueChange(RoomModel& model, const PropertySpec& spec,
                             const PropertyValue& value) {
    if (_state != State::Connected) return;
    auto [it, inserted] = _outgoing.try_emplace(model.Ref());
    // Recorded at a model's first change only, so Flush sends the models in the order in which
    // they were first touched.
    if (inserted) _outgoingOrder.push_back(model.Ref());
    auto& list = spec.reliable ? it->second.reliable : it->second.unreliable;
    for (auto& entry : list) {
        if (entry.id == spec.id) {
            entry.value = value;
            // One message goes out for both writes, so one acknowledgement comes back.
            if (spec.reliable) model.Acknowledge(spec.id);
            return;
        }
    }
    list.push_back({spec.id, value});
}

void RoomClient::Flush() {
    if (_peer == nullptr || _outgoingOrder.empty()) return;
    // Both queues are emptied before anything is sent, so the loop works on its own copies. A
    // model gives up to two packets, the reliable one first.
    auto order = std::move(_outgoingOrder);
    auto outgoing = std::move(_outgoing);
    _outgoingOrder.clear();
    _outgoing.clear();
    for (const auto& ref : order) {
        auto& changes = outgoing[ref];
        if (!FindModel(ref)) continue;  // destroyed since
        const auto sendList = [&](std::vector<PropertyEntry>& entries, RoomChannel channel) {
            if (entries.empty()) return;
            const auto bytes =
                Encode<MessageKind::SetProperties>(PropertiesMessage{ref, std::move(entries)});
            const enet_uint32 flags =
                channel == RoomChannel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
            ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
            if (packet != nullptr &&
                enet_peer_send(_peer, static_cast<enet_uint8>(channel), packet) != 0) {
                enet_packet_destroy(packet);
            }
        };
        sendList(changes.reliable, RoomChannel::Reliable);
        sendList(changes.unreliable, RoomChannel::Unreliable);
    }
}

void RoomClient::SendClockPing() {
    Send(RoomChannel::Reliable, Encode<MessageKind::ClockPing>(ClockPingMessage{LocalSeconds()}));
    ++_clockPingsSent;
    // A burst of samples at the start picks a good one quickly; later ones follow drift.
    _nextClockPing = LocalSeconds() + (_clockPingsSent < 5 ? 0.1 : 2.0);
}

// Does one round of network work and may wait up to the given time for a first event. Handlers run
// inside this call and may end the connection or cause a new transport to be opened.
void RoomClient::Update(std::uint32_t waitMilliseconds) {
    if (_host == nullptr) return;
    // Before the poll, so that changes made since the last call go out with it.
    Flush();
    if ((_state == State::Joining || _state == State::Connected) &&
        LocalSeconds() >= _nextClockPing) {
        SendClockPing();
    }
    ENetEvent event;
    int result = enet_host_service(_host, &event, waitMilliseconds);
    while (result > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                _state = State::Joining;
                KeepUnreliableTraffic(_peer);
                // Join goes first: the reliable channel keeps its order, so the service handles it
                // before the ownership claim and the clock ping.
                Send(RoomChannel::Reliable,
                     Encode<MessageKind::Join>(JoinMessage{RoomProtocolVersion, _roomName}));
                if (!_ownerTicket.empty()) {
                    Send(RoomChannel::Reliable,
                         Encode<MessageKind::ClaimRoomOwner>(OwnerTicketMessage{_ownerTicket}));
                }
                SendClockPing();
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                ENetPacket* packet = event.packet;
                try {
                    // The span points into the packet, which is freed right after, so whatever is
                    // to be kept has to be copied. An exception costs this one packet; it is
                    // logged and the loop goes on.
                    HandlePacket(std::span<const std::uint8_t>(packet->data, packet->dataLength),
                                 event.channelID);
                } catch (const std::exception& e) {
                    Log::Exception(e.what(), "room client packet");
                }
                enet_packet_destroy(packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                OnTransportEnded();
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        // Handling the event may have closed the host or replaced it, so it is tested and read
        // afresh in each round.
        if (_host == nullptr) return;
        // Takes only events that are already queued, without waiting again.
        result = enet_host_check_events(_host, &event);
    }
    if (result < 0) Log::Error("Room client transport failed while polling");
    // Sends what the handlers have queued, and the host flush below puts it on the wire now
    // instead of at the next poll.
    Flush();
    enet_host_flush(_host);
    CollectTransportTotals();
}

// A state still at Transport means that the server never answered, and only then are alternates
// tried. Once joining has begun, a lost link ends the connection.
void RoomClient::OnTransportEnded() {
    if (_state != State::Transport) {
        _endReason = "the room service went away";
        EndConnection(true, _endReason);
        return;
    }
    // After a redirect the alternates are not asked; the message names the one server that was
    // tried.
    if (_redirected) {
        _endReason = "the room's server " + _connectedTo + " did not answer";
        EndConnection(true, _endReason);
        return;
    }
    // A server that is down answers nothing; the next one of the service is asked instead.
    while (!_untried.empty()) {
        const RoomServiceAddress next = _untried.front();
        // Removed before the attempt, so each alternate is tried at most once per Connect. One
        // that fails to start at once lets the loop go on to the next.
        _untried.erase(_untried.begin());
        Log::Info("Room service " + _connectedTo + " did not answer; trying " + Describe(next));
        if (StartTransport(next)) return;
    }
    // Addresses are joined with ", ", so a comma means that more than one was tried and the
    // message lists them.
    _endReason = _tried.find(',') == std::string::npos ? "the room service did not answer"
                                                       : "no room server answered (" + _tried + ")";
    EndConnection(true, _endReason);
}

void RoomClient::CollectTransportTotals() {
    if (_host == nullptr) return;
    // The host's own counters are 32 bits wide; they are moved into ours before they can wrap.
    _transport.datagramsSent += _host->totalSentPackets;
    _transport.bytesSent += _host->totalSentData;
    _transport.datagramsReceived += _host->totalReceivedPackets;
    _transport.bytesReceived += _host->totalReceivedData;
    // Zeroed after the copy, or the next call would add the same traffic again.
    _host->totalSentPackets = 0;
    _host->totalSentData = 0;
    _host->totalReceivedPackets = 0;
    _host->totalReceivedData = 0;
    if (_peer != nullptr) {
        // These two are the latest values, not sums, and they keep their last reading once the
        // peer is gone. A throttle of 1 means that no unreliable packets are held back.
        _transport.roundTripMilliseconds = _peer->roundTripTime;
        _transport.unreliableThrottle = static_cast<float>(_peer->packetThrottle) /
                                        static_cast<float>(ENET_PEER_PACKET_THROTTLE_SCALE);
    }
}

double RoomClient::RoomTime() const {
    return LocalSeconds() + _clockOffset;
}

// Includes this client once it has an id, in ascending order: others 5 and 2 with own id 3 give 2,
// 3, 5.
std::vector<std::int32_t> RoomClient::Clients() const {
    std::vector<std::int32_t> clients = _otherClients;
    if (_clientId != NoClient) clients.push_back(_clientId);
    std::sort(clients.begin(), clients.end());
    return clients;
}

// ---- requests ----

std::shared_ptr<RoomModel> RoomClient::FindModel(const ModelRef& ref) const {
    // For a scene model the key is the model's own id and the slot is not used; otherwise the key
    // names an object and the slot one of its models.
    if (ref.scope == ModelScope::Scene) {
        return FindSceneModel(static_cast<std::uint32_t>(ref.key));
    }
    const auto object = FindObject(ref.key);
    return object ? object->Model(ref.slot) : nullptr;
}

void RoomClient::RemoveObject(std::uint64_t id) {
    const auto it = _objects.find(id);
    if (it == _objects.end()) return;
    // This copy keeps the object alive through the event after the map has let go of it. As in
    // EndConnection, it is unlisted, marked and detached before handlers hear of it.
    auto object = it->second;
    _objects.erase(it);
    object->_destroyed = true;
    for (auto& model : object->_models) model->_client = nullptr;
    objectDestroyed.Fire(*object);
}

std::shared_ptr<RoomModel> RoomClient::FindSceneModel(std::uint32_t id) const {
    const auto it = _sceneModels.find(id);
    return it == _sceneModels.end() ? nullptr : it->second;
}

// Returns the room's model with this id, or makes it with default values when there is none. Null
// when not connected or when the schema has too many properties.
std::shared_ptr<RoomModel> RoomClient::SceneModel(std::uint32_t id, const ModelSchema& schema) {
    if (!Connected()) return nullptr;
    if (auto existing = FindSceneModel(id)) {
        // The schema goes through DefaultState first, as it does for a model made below, so both
        // sides are compared in the same form. A mismatch only warns, and the caller gets the
        // model as the room has it.
        if (existing->Schema() != [&] {
                ModelSchema sorted;
                for (const auto& p : DefaultState(schema)) sorted.push_back(p.spec);
                return sorted;
            }()) {
            Log::Warning("Scene model " + std::to_string(id) +
                         " in the room has a different set of properties than this client's");
        }
        return existing;
    }
    if (schema.size() > _settings.limits.maxProperties) {
        Log::Error("Scene model " + std::to_string(id) + " has too many properties");
        return nullptr;
    }
    const ModelState state = DefaultState(schema);
    auto model = std::make_shared<RoomModel>(ModelRef{ModelScope::Scene, id, 0}, state, true);
    model->_client = this;
    // Listed before the message goes out, so the model can be used at once and a second call finds
    // the same one.
    _sceneModels.emplace(id, model);
    Send(RoomChannel::Reliable,
         Encode<MessageKind::CreateSceneModel>(SceneModelMessage{id, state}));
    return model;
}

std::shared_ptr<RoomObject> RoomClient::FindObject(std::uint64_t id) const {
    const auto it = _objects.find(id);
    return it == _objects.end() ? nullptr : it->second;
}

std::shared_ptr<RoomObject> RoomClient::CreateObject(const ObjectSpec& spec) {
    return CreateObjectWithFlags(spec, 0);
}

std::shared_ptr<RoomObject> RoomClient::CreateObjectWithFlags(const ObjectSpec& spec,
                                                              std::uint8_t extraFlags) {
    const auto& limits = _settings.limits;
    if (!Connected()) {
        Log::Error("Cannot make networked object \"" + spec.templateName +
                   "\": not connected to a room");
        return nullptr;
    }
    if (spec.templateName.empty() || spec.templateName.size() > limits.maxNameBytes ||
        spec.poses.size() > limits.maxPoses || spec.models.size() > limits.maxModels) {
        Log::Error("Cannot make networked object \"" + spec.templateName +
                   "\": its name, transforms or models exceed the room's limits");
        return nullptr;
    }
    ObjectState state;
    // The id is built from the client's id and a local counter, so no answer from the service is
    // needed first. A refusal further down leaves a gap in the numbers, which does no harm.
    state.id = MakeObjectId(_clientId, _nextObjectCounter++);
    state.templateName = spec.templateName;
    state.owner = spec.ownedByThisClient ? _clientId : NoClient;
    if (spec.preventOwnershipTakeover) state.flags |= ObjectFlag::PreventOwnershipTakeover;
    if (spec.destroyWhenOwnerLeaves) state.flags |= ObjectFlag::DestroyWhenOwnerLeaves;
    if (spec.destroyWhenLastClientLeaves) state.flags |= ObjectFlag::DestroyWhenLastClientLeaves;
    state.flags |= extraFlags;
    state.poses = spec.poses;
    for (const auto& schema : spec.models) {
        if (schema.size() > limits.maxProperties) {
            Log::Error("Cannot make networked object \"" + spec.templateName +
                       "\": a model has too many properties");
            return nullptr;
        }
        state.models.push_back(DefaultState(schema));
    }
    auto object = std::make_shared<RoomObject>(state, true);
    for (auto& model : object->_models) model->_client = this;
    // Has to come before the send, which moves the state away, id included.
    _objects.emplace(state.id, object);
    Send(RoomChannel::Reliable, Encode<MessageKind::CreateObject>(ObjectMessage{std::move(state)}));
    return object;
}

// An avatar is an ordinary object with a fixed set of flags: it is owned by this client, cannot be
// taken over and goes when its owner leaves.
std::shared_ptr<RoomObject> RoomClient::CreateAvatar(const std::string& templateName,
                                                     std::vector<Pose> poses,
                                                     std::vector<ModelSchema> models) {
    ObjectSpec spec;
    spec.templateName = templateName;
    spec.poses = std::move(poses);
    spec.models = std::move(models);
    spec.ownedByThisClient = true;
    spec.preventOwnershipTakeover = true;
    spec.destroyWhenOwnerLeaves = true;
    return CreateObjectWithFlags(spec, ObjectFlag::IsAvatar);
}

void RoomClient::DestroyObject(RoomObject& object) {
    if (object._destroyed || !FindObject(object.Id())) return;
    // Sent before the removal: the flush inside Send skips models it can no longer find, so the
    // object's last property changes would otherwise be lost.
    Send(RoomChannel::Reliable, Encode<MessageKind::DestroyObject>(ObjectIdMessage{object.Id()}));
    RemoveObject(object.Id());
}

// The first test matters because an unowned object also has NoClient as its owner; without it a
// client that has no id yet would seem to own it.
bool RoomClient::OwnedLocally(const RoomObject& object) const {
    return _clientId != NoClient && object._owner == _clientId && !object._destroyed;
}

void RoomClient::RequestOwnership(RoomObject& object) {
    if (!Connected() || object._destroyed || object._owner == _clientId) return;
    // Taken over locally without waiting when the object is free or allows it, so this client can
    // send poses right away.
    if (object._owner == NoClient || !object.PreventsOwnershipTakeover()) {
        object._owner = _clientId;
        object.ownerChanged.Fire(object, _clientId);
    }
    // Sent even when refused here: this copy may not know yet that the owner let go.
    Send(RoomChannel::Reliable,
         Encode<MessageKind::RequestOwnership>(ObjectIdMessage{object.Id()}));
}

// Does nothing unless this client is the owner, so it cannot take ownership from another.
void RoomClient::ClearOwnership(RoomObject& object) {
    if (!Connected() || object._destroyed || object._owner != _clientId) return;
    object._owner = NoClient;
    object.ownerChanged.Fire(object, NoClient);
    Send(RoomChannel::Reliable, Encode<MessageKind::ClearOwnership>(ObjectIdMessage{object.Id()}));
}

// Only the owner may send, and only for a slot the object has. True means that the pose is stored
// here and handed to Send; an unreliable one can still be lost on the way.
bool RoomClient::SendPose(RoomObject& object, std::size_t slot, const Pose& pose, bool reliable) {
    if (!Connected() || !OwnedLocally(object) || slot >= object._poses.size()) return false;
    object._poses[slot] = pose;
    Send(reliable ? RoomChannel::Reliable : RoomChannel::Unreliable,
         Encode<MessageKind::PoseUpdate>(
             PoseMessage{object.Id(), static_cast<std::uint8_t>(slot), pose}));
    return true;
}

bool RoomClient::SendRoomMessage(std::span<const std::uint8_t> bytes, bool reliable) {
    if (!Connected()) {
        Log::Error("Cannot send a room message: not connected to a room");
        return false;
    }
    // The limit itself is still allowed; one byte more is refused.
    if (bytes.size() > _settings.limits.maxBlockBytes) {
        Log::Error("Room message of " + std::to_string(bytes.size()) +
                   " bytes is larger than the room allows");
        return false;
    }
    BlockMessage m;
    m.bytes.assign(bytes.begin(), bytes.end());
    Send(reliable ? RoomChannel::Reliable : RoomChannel::Unreliable,
         Encode<MessageKind::SendRoomMessage>(m));
    return true;
}

void RoomClient::SetVoiceMuted(bool muted) {
    // A repeated value sends nothing.
    if (muted == _voiceMuted) return;
    _voiceMuted = muted;
    if (Connected()) Send(RoomChannel::Reliable, Encode<MessageKind::SetVoiceMuted>({muted}));
}

// Send marks only the reliable channel's packets as reliable, so a lost voice frame is not sent
// again, and voice does not trigger a flush of queued changes. A refusal returns false without a
// log line.
bool RoomClient::SendVoiceFrame(std::span<const std::uint8_t> bytes) {
    if (!Connected() || bytes.size() > _settings.limits.maxBlockBytes) return false;
    BlockMessage m;
    m.bytes.assign(bytes.begin(), bytes.end());
    Send(RoomChannel::Voice, Encode<MessageKind::SendVoiceFrame>(m));
    return true;
}

}  // namespace tessellon
