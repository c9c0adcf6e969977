#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "services/rooms/datagram_batch.h"
#include "services/rooms/rate_limiter.h"
#include "services/rooms/room.h"
#include "services/rooms/room_outbox.h"
#include "services/rooms/room_server_settings.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace tessellon {

// The room service on one ENet host: connections, rooms by name, the room clock, checking and
// dispatch of every packet, flood and abuse control, idle-room cleanup and shutdown.
//
// Threading: Start, Poll, Run and Shutdown must all be called from one thread (the host is not
// thread-safe); only RequestStop may be called from elsewhere (or a signal handler).
class RoomServer : private RoomOutbox {
public:
    explicit RoomServer(RoomServerSettings settings);
    ~RoomServer() override;
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Binds the socket; false (logged) when the address cannot be used.
    bool Start();
    // The bound port (the real one when the settings asked for 0).
    std::uint16_t Port() const { return _port; }
    const std::string& Host() const { return _settings.host; }

    // One round: waits up to waitMilliseconds for traffic, handles everything that arrived,
    // sends the answers and does the housekeeping that is due.
    void Poll(std::uint32_t waitMilliseconds);
    // Polls until RequestStop, then shuts down.
    void Run();
    void RequestStop() { _stopRequested.store(true); }
    // Tells every client that the service is going away, disconnects them and closes the socket.
    void Shutdown();

    struct Stats {
        std::size_t connections = 0;
        std::size_t rooms = 0;
        std::uint64_t packetsIn = 0;
        std::uint64_t bytesIn = 0;
        std::uint64_t packetsOut = 0;  // one per receiver
        std::uint64_t bytesOut = 0;
        std::uint64_t badPackets = 0;
        std::uint64_t floodDrops = 0;
        std::uint64_t kicks = 0;
        std::uint64_t voiceFramesRelayed = 0;  // frames accepted (each to every other client)
        std::uint64_t voiceDrops = 0;          // frames dropped: muted, or faster than speech
        std::uint64_t connectionsRefused = 0;  // over their address's cap
        std::uint64_t roomsEvicted = 0;        // idle rooms dropped early for new ones
        std::size_t memoryBytes = 0;           // objects and models of all rooms
        std::uint64_t datagramsRefused = 0;    // by the kernel, its send buffer full
        std::uint64_t redirects = 0;           // joins sent on to the room's server
        std::uint64_t roomsMovedHome = 0;      // players sent off as their room's holder is back
    };
    Stats GetStats() const;
    // Null when no such room is kept.
    const Room* FindRoom(const std::string& name) const;

private:
    struct Connection {
        _ENetPeer* peer = nullptr;
        ConnectionId id = 0;
        std::uint32_t address = 0;  // the peer's IPv4 address, for the limits per address
        Room* room = nullptr;
        std::int32_t clientId = NoClient;
        double connectedAt = 0.0;
        RateLimiter limiter;
        // Voice of its own: a speaker sends 50 frames a second, whatever else it does.
        RateLimiter voiceLimiter;
        // What the client said of its microphone (SetVoiceMuted).
        bool voiceMuted = false;
        int badPackets = 0;
        double floodWindowStart = 0.0;
        int floodDropsInWindow = 0;
        double lastQuietLog = -1e9;
        bool closing = false;
    };

    // What happens to a body that does not decode: a bad packet, or for a Join a refusal.
    void BadBody(Connection& c, MessageKind kind, const char* why);
    void RefuseBadJoin(Connection& c, MessageKind kind, const char* why);

    // A row of the dispatch table (Dispatch): a client kind and what decodes its body with the
    // kind's own fields and hands it to the kind's handler.
    struct Route {
        MessageKind kind;
        void (*run)(RoomServer&, Connection&, WireReader&, RoomChannel);
    };
    using UndecodableHandler = decltype(&RoomServer::BadBody);
    template <MessageKind K, Outcome (RoomServer::*Handler)(Connection&, BodyOf<K>&, RoomChannel),
              UndecodableHandler OnUndecodable = &RoomServer::BadBody>
    static constexpr Route To();

    void Send(std::span<const ConnectionId> to, RoomChannel channel,
              const std::vector<std::uint8_t>& bytes) override;
    void SendOne(Connection& connection, RoomChannel channel,
                 const std::vector<std::uint8_t>& bytes);

    void OnConnect(_ENetPeer* peer);
    void OnReceive(_ENetPeer* peer, std::uint8_t channel, std::span<const std::uint8_t> bytes);
    void OnDisconnect(_ENetPeer* peer);
    void Housekeeping();

    // In a group of servers (room_server_placement.cpp): finds this server in the list; false
    // (logged) when it is not there.
    bool StartPlacement();
    // Answers a peer's probe and takes note of a peer's answer; the transport's hook, called
    // for every datagram it receives while a host is serviced.
    static int InterceptProbe(_ENetHost* host, _ENetEvent* event);
    void OnPeerHeard(std::size_t server);
    void ProbePeers();
    // True when the room is held by another server: the client is told which and let go.
    bool RedirectJoin(Connection& c, const std::string& roomName);
    void MoveRoomsHome();
    // Marks the server whose host this thread services, for InterceptProbe.
    class Servicing {
    public:
        explicit Servicing(RoomServer& server);
        ~Servicing();
        Servicing(const Servicing&) = delete;
        Servicing& operator=(const Servicing&) = delete;

    private:
        RoomServer* _previous;
    };
    void FlushPoses(double now);

    // Refuses a message whose kind is not a client kind or that the connection's state does
    // not allow, else hands it to its route (room_server_dispatch.cpp).
    void Dispatch(Connection& c, std::uint8_t kind, WireReader& r, RoomChannel channel);
    static ConnectionState StateOf(const Connection& c);

    // One handler per client message; each gets the decoded body.
    Outcome HandleJoin(Connection& c, JoinMessage& m, RoomChannel channel);
    Outcome HandleClockPing(Connection& c, ClockPingMessage& m, RoomChannel channel);
    Outcome HandleSetProperties(Connection& c, PropertiesMessage& m, RoomChannel channel);
    Outcome HandleCreateSceneModel(Connection& c, SceneModelMessage& m, RoomChannel channel);
    Outcome HandleCreateObject(Connection& c, ObjectMessage& m, RoomChannel channel);
    Outcome HandleDestroyObject(Connection& c, ObjectIdMessage& m, RoomChannel channel);
    Outcome HandleRequestOwnership(Connection& c, ObjectIdMessage& m, RoomChannel channel);
    Outcome HandleClearOwnership(Connection& c, ObjectIdMessage& m, RoomChannel channel);
    Outcome HandlePoseUpdate(Connection& c, PoseMessage& m, RoomChannel channel);
    Outcome HandleSendRoomMessage(Connection& c, BlockMessage& m, RoomChannel channel);
    Outcome HandleSendVoiceFrame(Connection& c, BlockMessage& m, RoomChannel channel);
    Outcome HandleSetVoiceMuted(Connection& c, VoiceMutedMessage& m, RoomChannel channel);
    Outcome HandleClaimRoomOwner(Connection& c, OwnerTicketMessage& m, RoomChannel channel);

    // Records the outcome of a request: malformed ones count towards a kick.
    void Judge(Connection& c, MessageKind kind, const Outcome& outcome);
    void Bad(Connection& c, const std::string& why);
    void Refuse(Connection& c, RefusalReason reason, const std::string& text);
    void Kick(Connection& c, const std::string& why);
    void LeaveRoom(Connection& c);
    // Makes room for one more room: drops the room that has been idle longest. False when
    // every room has clients.
    bool EvictIdleRoom();
    // Takes one new room from the address's allowance; false when it has none left.
    bool MayOpenRoom(std::uint32_t address, double now);
    std::string Who(const Connection& c) const;

    double Now() const;
    static double UnixSeconds();

    RoomServerSettings _settings;
    WireLimits _limits;
    _ENetHost* _host = nullptr;
    std::uint16_t _port = 0;
    std::atomic<bool> _stopRequested{false};
    std::unordered_map<ConnectionId, Connection> _connections;
    ConnectionId _nextConnectionId = 1;
    MemoryBudget _memory;  // declared before the rooms, which give their bytes back to it
    std::unordered_map<std::string, std::unique_ptr<Room>> _rooms;
    // Rooms without clients, oldest first: (empty since, name).
    std::set<std::pair<double, std::string>> _idleRooms;
    std::unordered_map<std::uint32_t, int> _connectionsPerAddress;
    struct Allowance {
        double rooms = 0;
        double at = 0;
    };
    std::unordered_map<std::uint32_t, Allowance> _newRoomAllowance;
    double _lastRefusalLog = -1e9;
    std::chrono::steady_clock::time_point _epoch = std::chrono::steady_clock::now();
    double _nextHousekeeping = 0.0;
    double _nextPoseFlush = 0.0;
    Stats _stats;
    // The group this server is one of; null when it serves alone.
    std::unique_ptr<RoomPlacement> _placement;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> _peerAddresses;  // resolved, per entry
    std::vector<bool> _placementLive;  // what the last probe round saw, for the logs
    // Each round's datagrams, sent together.
    std::unique_ptr<DatagramBatch> _batch;
};

}  // namespace tessellon
