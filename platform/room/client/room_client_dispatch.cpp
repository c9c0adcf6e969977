// What the room client does with each server message: the dispatch table and one handler per
// message. Kinds, names, bodies and the connection state each kind needs come from the
// protocol's table (ServerMessages); this file adds the handlers.

#include <algorithm>

#include "platform/room/client/room_client.h"

namespace tessellon {
namespace {

// HandleClockPong drops its oldest sample when a 17th arrives, so one very short round trip cannot
// fix the offset for good while the two clocks drift apart.
constexpr std::size_t MaxClockSamples = 16;

}  // namespace

// Builds one table entry: a captureless function that decodes the body of kind K and passes it to
// Handler. Handler's type is tied to BodyOf<K>, so pairing a kind with a handler for another body
// type does not compile.
template <MessageKind K, void (RoomClient::*Handler)(BodyOf<K>&, RoomChannel)>
constexpr RoomClient::Route RoomClient::To() {
    return {K, [](RoomClient& client, WireReader& r, RoomChannel channel) {
                BodyOf<K> m;
                // On failure the handler is not called, so handlers never see a partly read body.
                if (!Decode(r, client._settings.limits, m)) {
                    client.Malformed(K, r.Error());
                    return;
                }
                (client.*Handler)(m, channel);
            }};
}

// The state follows from the client id alone, so HandleWelcome is what moves this client from
// BeforeJoin to Joined.
ConnectionState RoomClient::ReceivingState() const {
    return _clientId == NoClient ? ConnectionState::BeforeJoin : ConnectionState::Joined;
}

// Only counts and logs; the connection stays up, and the caller must return by itself.
void RoomClient::Malformed(MessageKind kind, const std::string& why) {
    ++_malformedFromServer;
    Log::Error(std::string("Room service sent a malformed ") + MessageKindName(kind) + ": " + why);
}

// A packet passes three gates before its handler runs: a known kind, a connection state that
// allows it, and a body that decodes. Failing any of them counts as malformed and drops the
// packet.
void RoomClient::HandlePacket(std::span<const std::uint8_t> bytes, std::uint8_t channel) {
    using enum MessageKind;
    // One route per row of ServerMessages, in its order.
    static constexpr std::array<Route, ServerMessageInfo.size()> Routes = {
        To<Welcome, &RoomClient::HandleWelcome>(),
        To<JoinComplete, &RoomClient::HandleJoinComplete>(),
        To<ClockPong, &RoomClient::HandleClockPong>(),
        To<ClientJoined, &RoomClient::HandleClientJoined>(),
        To<ClientLeft, &RoomClient::HandleClientLeft>(),
        To<PropertiesChanged, &RoomClient::HandlePropertiesChanged>(),
        To<PropertiesAck, &RoomClient::HandlePropertiesAck>(),
        To<SceneModelState, &RoomClient::HandleSceneModelState>(),
        To<ObjectCreated, &RoomClient::HandleObjectCreated>(),
        To<ObjectDestroyed, &RoomClient::HandleObjectDestroyed>(),
        To<OwnerChanged, &RoomClient::HandleOwnerChanged>(),
        To<PoseChanged, &RoomClient::HandlePoseChanged>(),
        To<RoomMessageReceived, &RoomClient::HandleRoomMessageReceived>(),
        To<VoiceFrameReceived, &RoomClient::HandleVoiceFrameReceived>(),
        To<Refused, &RoomClient::HandleRefused>(),
        To<ServerShutdown, &RoomClient::HandleServerShutdown>(),
        To<PoseBatch, &RoomClient::HandlePoseBatch>(),
        To<RequestRefused, &RoomClient::HandleRequestRefused>(),
        To<Redirect, &RoomClient::HandleRedirect>(),
    };
    // Routes is indexed with info->index below, so a row out of order would decode one message as
    // another. This turns such a slip into a compile error.
    static_assert(RoutesFollow(Routes, ServerMessageInfo),
                  "one route per server message, in the order of ServerMessages");

    WireReader r(bytes);
    const std::uint8_t kind = r.U8();
    // A kind in the client range is treated as unknown without a lookup.
    const MessageInfo* info = !IsInClientRange(kind) ? FindMessage(kind) : nullptr;
    if (info == nullptr) {
        ++_malformedFromServer;
        Log::Error("Room service sent a packet of unknown kind " + std::to_string(kind));
        return;
    }
    const ConnectionState state = ReceivingState();
    // Checked before the body is decoded, so a message that comes at the wrong time changes
    // nothing but the counter.
    if (!Allows(info->needs, state)) {
        ++_malformedFromServer;
        Log::Error(std::string("Room service sent ") + info->name + " " + DescribeState(state));
        return;
    }
    // The reader has already consumed the kind byte, so the route's decoding starts at the body.
    Routes[info->index].run(*this, r, ReliabilityOf(channel));
}

// ---- handlers ----

void RoomClient::HandleWelcome(WelcomeMessage& m, RoomChannel) {
    _clientId = m.clientId;
    // A rough first offset that ignores the trip here: server time 100 arriving at local time 40
    // gives 60, too low by the one-way delay. A measured sample is better, so it is not
    // overwritten.
    if (!_haveClockSample) _clockOffset = m.serverTime - LocalSeconds();
}

void RoomClient::HandleJoinComplete(EmptyMessage&, RoomChannel) {
    _joinComplete = true;
    MaybeFinishJoin();
}

// Called by both HandleJoinComplete and HandleClockPong, because either condition may be met last.
// The state check lets only the first success through; later pongs return here.
void RoomClient::MaybeFinishJoin() {
    if (_state != State::Joining || !_joinComplete || !_haveClockSample) return;
    // Set before connected fires, so its handlers already find the new state.
    _state = State::Connected;
    // The service starts every client unmuted.
    if (_voiceMuted) Send(RoomChannel::Reliable, Encode<MessageKind::SetVoiceMuted>({true}));
    connected.Fire();
}

void RoomClient::HandleClockPong(ClockPongMessage& m, RoomChannel) {
    const double now = LocalSeconds();
    const double roundTrip = now - m.clientTime;
    // A rejected answer adds no sample, so it cannot disturb the offset.
    if (roundTrip < 0.0 || roundTrip > 60.0) {
        Malformed(MessageKind::ClockPong, "clock answer to a ping that was never sent");
        return;
    }
    // Assumes the server read its clock halfway through the round trip. A ping sent at 10.0 and
    // answered at 10.2 with server time 50.0 gives a round trip of 0.2 and an offset of 50.0 + 0.1
    // - 10.2 = 39.9.
    _clockSamples.push_back({roundTrip, m.serverTime + roundTrip / 2.0 - now});
    if (_clockSamples.size() > MaxClockSamples) _clockSamples.erase(_clockSamples.begin());
    // The sample with the shortest round trip has the least uncertainty about when the server
    // read its clock.
    const auto best = std::min_element(
        _clockSamples.begin(), _clockSamples.end(),
        [](const ClockSample& a, const ClockSample& b) { return a.roundTrip < b.roundTrip; });
    // The offset may step either way when a better sample arrives or the best one ages out.
    _clockOffset = best->offset;
    _bestRoundTrip = best->roundTrip;
    _haveClockSample = true;
    MaybeFinishJoin();
}

void RoomClient::HandleClientJoined(ClientIdMessage& m, RoomChannel) {
    // Skipping this client and known ids keeps the list free of duplicates, which HandleClientLeft
    // relies on when it erases a single entry.
    if (m.clientId == _clientId ||
        std::find(_otherClients.begin(), _otherClients.end(), m.clientId) != _otherClients.end()) {
        return;
    }
    _otherClients.push_back(m.clientId);
    clientJoined.Fire(m.clientId);
}

void RoomClient::HandleClientLeft(ClientIdMessage& m, RoomChannel) {
    const auto it = std::find(_otherClients.begin(), _otherClients.end(), m.clientId);
    if (it == _otherClients.end()) return;
    // Erased before the event, so handlers no longer find the client in the list.
    _otherClients.erase(it);
    clientLeft.Fire(m.clientId);
}

void RoomClient::HandlePropertiesChanged(PropertiesMessage& m, RoomChannel) {
    const auto model = FindModel(m.ref);
    if (!model) return;  // destroyed here since
    // Each entry fires its change event before the next is applied, so a handler may still read
    // the old value of a later entry.
    for (const auto& entry : m.entries) model->ApplyRemote(entry.id, entry.value);
}

void RoomClient::HandlePropertiesAck(PropertiesAckMessage& m, RoomChannel) {
    const auto model = FindModel(m.ref);
    if (!model) return;
    for (const auto id : m.ids) model->Acknowledge(id);
}

void RoomClient::HandleSceneModelState(SceneModelMessage& m, RoomChannel) {
    if (const auto existing = FindSceneModel(m.modelId)) {
        // Another client made this model first: its values win.
        for (const auto& property : m.state)
            existing->ApplyRemote(property.spec.id, property.value);
        return;
    }
    // Not fresh, because the values came from the room.
    auto model =
        std::make_shared<RoomModel>(ModelRef{ModelScope::Scene, m.modelId, 0}, m.state, false);
    // Without this link the model's Set would change only the local copy and send nothing.
    model->_client = this;
    _sceneModels.emplace(m.modelId, std::move(model));
}

void RoomClient::HandleObjectCreated(ObjectMessage& m, RoomChannel) {
    if (_objects.contains(m.object.id)) {
        Log::Warning("Room service sent networked object " + std::to_string(m.object.id) +
                     " twice");
        return;
    }
    auto object = std::make_shared<RoomObject>(m.object, false);
    // Attached before objectCreated fires, so a handler that sets a property already sends it.
    for (auto& model : object->_models) model->_client = this;
    // The local pointer keeps the object alive during the event even if a handler causes its
    // removal from the map.
    _objects.emplace(m.object.id, object);
    objectCreated.Fire(*object);
}

void RoomClient::HandleObjectDestroyed(ObjectIdMessage& m, RoomChannel) {
    RemoveObject(m.objectId);
}

void RoomClient::HandleOwnerChanged(OwnerChangedMessage& m, RoomChannel) {
    const auto object = FindObject(m.objectId);
    // An ownership change already applied here comes back with the same owner and fires nothing
    // again.
    if (!object || object->_owner == m.owner) return;
    object->_owner = m.owner;
    object->ownerChanged.Fire(*object, m.owner);
}

void RoomClient::ApplyPose(const PoseMessage& m) {
    const auto object = FindObject(m.objectId);
    // Unknown objects and slots out of range are dropped: with two poses, only slots 0 and 1 are
    // accepted.
    if (!object || m.slot >= object->_poses.size()) return;
    if (OwnedLocally(*object)) return;  // sent before this client took over
    object->_poses[m.slot] = m.pose;
    object->poseReceived.Fire(*object, m.slot, object->_poses[m.slot]);
}

void RoomClient::HandlePoseChanged(PoseMessage& m, RoomChannel) {
    ApplyPose(m);
}

void RoomClient::HandlePoseBatch(PoseBatchMessage& m, RoomChannel) {
    // Every pose gets its own checks, so one that is dropped does not stop the rest.
    for (const auto& pose : m.poses) ApplyPose(pose);
}

void RoomClient::HandleRoomMessageReceived(RelayedBlockMessage& m, RoomChannel channel) {
    messageReceived.Fire(m.senderId, m.bytes, channel == RoomChannel::Reliable);
}

void RoomClient::HandleVoiceFrameReceived(RelayedBlockMessage& m, RoomChannel) {
    voiceFrameReceived.Fire(m.senderId, m.bytes);
}

void RoomClient::HandleRefused(RefusedMessage& m, RoomChannel) {
    Log::Error("Room service refused to let this client into \"" + _roomName + "\": " + m.text);
    // Set before EndConnection, so the reason is in place while the connection is torn down.
    _endReason = "refused: " + m.text;
    EndConnection(true, "");
}

void RoomClient::HandleRedirect(RedirectMessage& m, RoomChannel) {
    // A redirect for another room is counted as malformed and not followed; the current connection
    // stays.
    if (m.roomName != _roomName) {
        Malformed(MessageKind::Redirect,
                  "redirect for room \"" + m.roomName + "\", not \"" + _roomName + "\"");
        return;
    }
    const std::string target = m.host + ":" + std::to_string(m.port);
    if (_redirected) {
        // Two servers that each name another for the room disagree on the list of servers;
        // following on would only go round between them.
        _endReason = "redirected twice for room \"" + _roomName + "\" (" + _connectedTo + " sent " +
                     target + " after a redirect): the room servers disagree on who holds it";
        Log::Error("Room client: " + _endReason);
        EndConnection(true, "");
        return;
    }
    Log::Info("Room service " + _connectedTo + " sends room \"" + _roomName + "\" to " + target);
    // Set before the new transport starts, so a redirect from the second server is recognised as
    // the second.
    _redirected = true;
    // The clock is the room's server's: samples of the first one are not kept.
    _clockSamples.clear();
    // Holds back MaybeFinishJoin until the new server answers a ping, and lets its welcome set a
    // rough offset again.
    _haveClockSample = false;
    _clockPingsSent = 0;
    if (!StartTransport(RoomServiceAddress{m.host, m.port})) {
        _endReason = "the room's server " + target + " cannot be reached";
        EndConnection(true, "");
    }
}

void RoomClient::HandleRequestRefused(RequestRefusedMessage& m, RoomChannel) {
    // Only logs; local state is left as it is.
    Log::Warning("Room service refused a request of this client in \"" + _roomName +
                 "\": " + m.text);
}

void RoomClient::HandleServerShutdown(EmptyMessage&, RoomChannel) {
    _endReason = "the room service shut down";
    EndConnection(true, _endReason);
}

}  // namespace tessellon
