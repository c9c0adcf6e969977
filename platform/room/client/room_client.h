#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/room/client/room_event.h"
#include "platform/room/client/room_model.h"
#include "platform/room/client/room_object.h"
#include "platform/room/protocol/room_protocol.h"

struct _ENetHost;
struct _ENetPeer;

namespace tessellon {

struct RoomServiceAddress {
    std::string host = DefaultRoomHost;
    std::uint16_t port = DefaultRoomPort;
};

// "HOST:PORT"; nullopt when it is not of that shape or the port is not 1..65535.
std::optional<RoomServiceAddress> ParseRoomServiceAddress(std::string_view text);
// "HOST:PORT,HOST:PORT,..." (at least one); nullopt when any entry is not HOST:PORT.
std::optional<std::vector<RoomServiceAddress>> ParseRoomServiceAddresses(std::string_view text);
// The first entry of TESSELLON_ROOMS_ADDRESS when set and valid, else 127.0.0.1:8421.
RoomServiceAddress RoomServiceAddressFromEnvironment();
// The entries of TESSELLON_ROOMS_ADDRESS after the first (none when unset or invalid).
std::vector<RoomServiceAddress> AlternateRoomServiceAddressesFromEnvironment();

// Transport figures of one client since it was made (across connections): datagrams and their
// bytes with the transport's headers, without UDP and IP headers (28 bytes a datagram).
struct RoomTransportStats {
    std::uint64_t datagramsSent = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t datagramsReceived = 0;
    std::uint64_t bytesReceived = 0;
    // Of the current connection.
    std::uint32_t roundTripMilliseconds = 0;
    // The share of unreliable packets the transport lets through (1 unless throttled).
    float unreliableThrottle = 1.0f;
};

struct RoomClientSettings {
    RoomServiceAddress address;
    // Other servers of the same service, tried in this order when no answer comes from the
    // one before (a server that is down); the one that answers sends the client on to the
    // room's server if it is another.
    std::vector<RoomServiceAddress> alternates;
    // How long the transport waits for an answer before it gives the server up.
    std::uint32_t peerTimeoutMilliseconds = 5000;
    WireLimits limits;
};

// What a new networked object is made with.
struct ObjectSpec {
    std::string templateName;
    // One pose per networked transform of the template, in the template's order.
    std::vector<Pose> poses;
    // One schema per model component of the template, in the template's order.
    std::vector<ModelSchema> models;
    bool ownedByThisClient = false;
    bool preventOwnershipTakeover = false;
    bool destroyWhenOwnerLeaves = false;
    bool destroyWhenLastClientLeaves = false;
};

// The room service as one client sees it, on ENet, without the engine: joins one room by name
// and keeps this client's copy of the room (clients, scene models, networked objects, poses)
// in step with the server.
//
// Threading: everything, events included, happens on the thread that calls Update(); the
// client owns one ENet host and must stay on that thread.
//
// Connecting: Connect() starts; Update() drives it. The client counts as connected (and fires
// `connected`) only once the whole room state has arrived and the clock has its first sample,
// so at that moment every object of the room exists here. `disconnected` fires when a
// connection that Connect() started ends for any reason other than Disconnect(): the server
// refused it, went away, timed out or never answered (EndReason says which).
//
// A server that does not hold the room answers the join with a Redirect to the one that does;
// the client follows one redirect before it has joined. A second one (servers that disagree on
// who holds the room) ends the connection as a failed join.
class RoomClient {
public:
    explicit RoomClient(RoomClientSettings settings = {});
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // False (and logged) when a connection is already running or the transport fails. An
    // owner ticket (from the backend, for this room) goes to the service right behind the
    // join, so that the service knows this client owns the room.
    bool Connect(const std::string& roomName, const std::string& ownerTicket = {});
    // Leaves at once, without firing `disconnected`; objects are dropped (objectDestroyed fires
    // for each) and models detached. The destructor leaves too, firing nothing.
    void Disconnect();
    // Sends what is queued, receives and dispatches. Never blocks longer than waitMilliseconds.
    void Update(std::uint32_t waitMilliseconds = 0);
    // Sends what is queued now.
    void Flush();

    bool Connecting() const;
    bool Connected() const { return _state == State::Connected; }
    // NoClient until connected.
    std::int32_t ClientId() const { return _clientId; }
    const std::string& RoomName() const { return _roomName; }
    // "HOST:PORT" of the server this connection talks to (after a redirect, the room's own).
    const std::string& ServerAddress() const { return _connectedTo; }
    // Why the last connection ended by itself; empty while connecting or connected, and after
    // Disconnect().
    const std::string& EndReason() const { return _endReason; }
    // Seconds since the Unix epoch by the server's clock, the same on every client of the room.
    double RoomTime() const;
    // Round-trip time of the best clock sample, in seconds (0 before the first).
    double ClockRoundTrip() const { return _bestRoundTrip; }
    // The other clients in the room (sorted), and this client.
    std::vector<std::int32_t> Clients() const;

    // Scene models: fixed ids from the scene's composition. Returns the room's model when the
    // room has one (received, not fresh); otherwise makes a fresh one with default values and
    // gives it to the room. Null while not connected.
    std::shared_ptr<RoomModel> SceneModel(std::uint32_t id, const ModelSchema& schema);
    std::shared_ptr<RoomModel> FindSceneModel(std::uint32_t id) const;

    // Makes a networked object; it and its fresh models exist here when this returns, and the
    // other clients make it when they hear of it. Null (logged) while not connected or when the
    // spec breaks a limit.
    std::shared_ptr<RoomObject> CreateObject(const ObjectSpec& spec);
    // This client's avatar: owned for life by this client, takeover prevented, destroyed when
    // it leaves. One per client.
    std::shared_ptr<RoomObject> CreateAvatar(const std::string& templateName,
                                             std::vector<Pose> poses,
                                             std::vector<ModelSchema> models);
    // Removes the object here at once and everywhere once the server agrees (owner or no
    // owner); a refused destroy brings the object back.
    void DestroyObject(RoomObject& object);
    std::shared_ptr<RoomObject> FindObject(std::uint64_t id) const;
    const std::map<std::uint64_t, std::shared_ptr<RoomObject>>& Objects() const { return _objects; }

    // Takes ownership at once unless the object is owned by another client and prevents
    // takeover; the server confirms or corrects.
    void RequestOwnership(RoomObject& object);
    // Owner only: the object has no owner afterwards.
    void ClearOwnership(RoomObject& object);
    bool OwnedLocally(const RoomObject& object) const;
    // Owner only (false otherwise): stores the pose and sends it.
    bool SendPose(RoomObject& object, std::size_t slot, const Pose& pose, bool reliable = false);

    // Sends bytes to the other clients of the room (never back to this one). False when not
    // connected or larger than the limit.
    bool SendRoomMessage(std::span<const std::uint8_t> bytes, bool reliable = true);
    // One encoded voice frame of this client's microphone.
    bool SendVoiceFrame(std::span<const std::uint8_t> bytes);
    // Tells the service whether this client's microphone is sent (it drops the frames of a
    // client that said it is muted). Kept across connections and told again on every join;
    // unmuted until set.
    void SetVoiceMuted(bool muted);
    bool VoiceMuted() const { return _voiceMuted; }

    RoomEvent<> connected{"room connected"};
    RoomEvent<> disconnected{"room disconnected"};
    RoomEvent<std::int32_t> clientJoined{"room client joined"};
    RoomEvent<std::int32_t> clientLeft{"room client left"};
    // Fired for objects made by other clients (including those already in the room on join,
    // before `connected`), not for this client's own CreateObject.
    RoomEvent<RoomObject&> objectCreated{"networked object created"};
    // Fired for every object that goes away here, whoever destroyed it; also for each object
    // when the connection ends.
    RoomEvent<RoomObject&> objectDestroyed{"networked object destroyed"};
    // Sender, bytes, whether it came reliably.
    RoomEvent<std::int32_t, std::span<const std::uint8_t>, bool> messageReceived{
        "room message received"};
    RoomEvent<std::int32_t, std::span<const std::uint8_t>> voiceFrameReceived{"voice frame"};

    // Packets the server sent that did not decode (they are dropped).
    int MalformedFromServer() const { return _malformedFromServer; }
    const RoomTransportStats& TransportStats() const { return _transport; }

private:
    friend class RoomModel;

    enum class State { Disconnected, Transport, Joining, Connected };

    struct OutgoingChanges {
        std::vector<PropertyEntry> reliable;
        std::vector<PropertyEntry> unreliable;
    };

    std::shared_ptr<RoomObject> CreateObjectWithFlags(const ObjectSpec& spec,
                                                      std::uint8_t extraFlags);
    void QueueChange(RoomModel& model, const PropertySpec& spec, const PropertyValue& value);
    void Send(RoomChannel channel, const std::vector<std::uint8_t>& bytes);
    // A row of the dispatch table (HandlePacket): a server kind and what decodes its body with
    // the kind's own fields and hands it to the kind's handler.
    struct Route {
        MessageKind kind;
        void (*run)(RoomClient&, WireReader&, RoomChannel);
    };
    template <MessageKind K, void (RoomClient::*Handler)(BodyOf<K>&, RoomChannel)>
    static constexpr Route To();

    // Refuses a message whose kind is not a server kind or that the connection's state does not
    // allow, else hands it to its route (room_client_dispatch.cpp).
    void HandlePacket(std::span<const std::uint8_t> bytes, std::uint8_t channel);
    ConnectionState ReceivingState() const;
    // Counts and logs a message from the server that makes no sense here; it is dropped.
    void Malformed(MessageKind kind, const std::string& why);

    // One handler per server message; each gets the decoded body.
    void HandleWelcome(WelcomeMessage& m, RoomChannel channel);
    void HandleJoinComplete(EmptyMessage& m, RoomChannel channel);
    void HandleClockPong(ClockPongMessage& m, RoomChannel channel);
    void HandleClientJoined(ClientIdMessage& m, RoomChannel channel);
    void HandleClientLeft(ClientIdMessage& m, RoomChannel channel);
    void HandlePropertiesChanged(PropertiesMessage& m, RoomChannel channel);
    void HandlePropertiesAck(PropertiesAckMessage& m, RoomChannel channel);
    void HandleSceneModelState(SceneModelMessage& m, RoomChannel channel);
    void HandleObjectCreated(ObjectMessage& m, RoomChannel channel);
    void HandleObjectDestroyed(ObjectIdMessage& m, RoomChannel channel);
    void HandleOwnerChanged(OwnerChangedMessage& m, RoomChannel channel);
    void HandlePoseChanged(PoseMessage& m, RoomChannel channel);
    void HandleRoomMessageReceived(RelayedBlockMessage& m, RoomChannel channel);
    void HandleVoiceFrameReceived(RelayedBlockMessage& m, RoomChannel channel);
    void HandleRefused(RefusedMessage& m, RoomChannel channel);
    void HandleServerShutdown(EmptyMessage& m, RoomChannel channel);
    void HandlePoseBatch(PoseBatchMessage& m, RoomChannel channel);
    void HandleRequestRefused(RequestRefusedMessage& m, RoomChannel channel);
    void HandleRedirect(RedirectMessage& m, RoomChannel channel);
    // Opens a transport to the address (the old one, if any, is closed without a word) and
    // starts its handshake; false (logged) when that cannot be done.
    bool StartTransport(const RoomServiceAddress& address);
    void CloseTransport();
    void ApplyPose(const PoseMessage& m);
    void CollectTransportTotals();
    // The transport ended by itself: before the handshake, the next address is tried.
    void OnTransportEnded();
    void MaybeFinishJoin();
    void SendClockPing();
    std::shared_ptr<RoomModel> FindModel(const ModelRef& ref) const;
    void RemoveObject(std::uint64_t id);
    // Drops the room copy; fires objectDestroyed per object and then `disconnected` when asked.
    void EndConnection(bool fireDisconnected, const std::string& why);
    double LocalSeconds() const;

    RoomClientSettings _settings;
    _ENetHost* _host = nullptr;
    _ENetPeer* _peer = nullptr;
    State _state = State::Disconnected;
    std::string _roomName;
    std::string _ownerTicket;
    // The addresses not yet tried by this Connect, in order; the one being tried is _connectedTo.
    std::vector<RoomServiceAddress> _untried;
    std::string _tried;  // "HOST:PORT, ..." for the error when none answers
    std::string _connectedTo;
    bool _redirected = false;
    std::string _endReason;
    std::int32_t _clientId = NoClient;
    std::vector<std::int32_t> _otherClients;
    bool _joinComplete = false;
    bool _haveClockSample = false;
    std::uint32_t _nextObjectCounter = 1;

    std::map<std::uint32_t, std::shared_ptr<RoomModel>> _sceneModels;
    std::map<std::uint64_t, std::shared_ptr<RoomObject>> _objects;
    std::unordered_map<ModelRef, OutgoingChanges, ModelRefHash> _outgoing;
    std::vector<ModelRef> _outgoingOrder;

    std::chrono::steady_clock::time_point _epoch = std::chrono::steady_clock::now();
    double _clockOffset = 0.0;
    double _bestRoundTrip = 0.0;
    struct ClockSample {
        double roundTrip;
        double offset;
    };
    std::vector<ClockSample> _clockSamples;
    double _nextClockPing = 0.0;
    int _clockPingsSent = 0;
    int _malformedFromServer = 0;
    bool _voiceMuted = false;
    RoomTransportStats _transport;
};

}  // namespace tessellon
