#include "services/rooms/room_server.h"

#include <enet/enet.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/engine/log.h"

namespace tessellon {
namespace {

void InitializeEnetOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) Log::Error("ENet failed to initialise");
    });
}

constexpr double HousekeepingInterval = 0.25;
constexpr double FloodWindowSeconds = 5.0;
constexpr double QuietLogInterval = 1.0;
constexpr std::uint32_t PeerTimeoutMilliseconds = 5000;

// Threads that share a big round of sends with the service's own: a few, and none on a
// machine of two cores, where they would only take turns with it.
int SendHelpers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 2 ? 0 : static_cast<int>(std::min(3u, cores / 2 - 1));
}

ConnectionId IdOf(ENetPeer* peer) {
    return static_cast<ConnectionId>(reinterpret_cast<std::uintptr_t>(peer->data));
}

}  // namespace

RoomServer::RoomServer(RoomServerSettings settings)
    : _settings(std::move(settings)),
      _limits(_settings.Limits()),
      _batch(std::make_unique<DatagramBatch>(SendHelpers())) {
    _memory.limit = _settings.maxServiceBytes;
    InitializeEnetOnce();
}

RoomServer::~RoomServer() {
    Shutdown();
}

double RoomServer::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _epoch).count();
}

double RoomServer::UnixSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool RoomServer::Start() {
    if (_host != nullptr) return true;
    ENetAddress address{};
    if (enet_address_set_host(&address, _settings.host.c_str()) != 0) {
        Log::Error("Room service cannot listen on \"" + _settings.host + "\": unknown host");
        return false;
    }
    address.port = _settings.port;
    _host = enet_host_create(&address, _settings.maxConnections, RoomChannelCount, 0, 0);
    if (_host == nullptr) {
        Log::Error("Room service cannot listen on " + _settings.host + ":" +
                   std::to_string(_settings.port) + " (address in use or not available)");
        return false;
    }
    // The transport drops anything far beyond our own limit before buffering it; packets
    // between the two limits reach OnReceive and are logged there.
    _host->maximumPacketSize = _settings.maxMessageBytes * 4 + 1024;
    // The transport itself turns away a handshake from an address that already has this many
    // connections, half-open ones included, so that a flood of them cannot fill every slot
    // before the service sees a single one.
    _host->duplicatePeers = _settings.maxConnectionsPerAddress;
    ENetAddress bound{};
    enet_socket_get_address(_host->socket, &bound);
    _port = bound.port;
    if (!StartPlacement()) {
        enet_host_destroy(_host);
        _host = nullptr;
        return false;
    }
    Log::Info("Room service listening on " + _settings.host + ":" + std::to_string(_port));
    if (_settings.roomTicketSecret.empty()) {
        Log::Warning(
            "Room service: no room ticket secret is set (--room-ticket-secret), so room "
            "owners are unknown and any client may change a room's rules and build in "
            "a locked room; set the same secret here and on the backend");
    }
    return true;
}

void RoomServer::Poll(std::uint32_t waitMilliseconds) {
    if (_host == nullptr) return;
    const double untilPoses = _nextPoseFlush - Now();
    if (untilPoses < static_cast<double>(waitMilliseconds) / 1000.0) {
        waitMilliseconds = static_cast<std::uint32_t>(std::max(0.0, untilPoses * 1000.0));
    }
    const Servicing servicing(*this);
    // The wait for traffic is ours, so that the transport's whole round runs inside the batch:
    // what it sends while it takes traffic in (the acknowledgements, above all the one to the
    // sender of a room message) goes out with the round, after the round's news, instead of
    // ahead of it in a system call of its own.
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    enet_socket_wait(_host->socket, &condition, waitMilliseconds);
    {
        DatagramBatch::Open open(*_batch);
        ENetEvent event;
        int result = enet_host_service(_host, &event, 0);
        while (result > 0) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    OnConnect(event.peer);
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    OnReceive(event.peer, event.channelID,
                              std::span<const std::uint8_t>(event.packet->data,
                                                            event.packet->dataLength));
                    enet_packet_destroy(event.packet);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    OnDisconnect(event.peer);
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
            result = enet_host_check_events(_host, &event);
        }
        const double now = Now();
        if (now >= _nextHousekeeping) Housekeeping();
        if (now >= _nextPoseFlush) FlushPoses(now);
        // What the round queued for every receiver goes out together, a room's message to all of
        // its clients in a few system calls.
        _batch->SendAheadFromHere();
        enet_host_flush(_host);
    }
    _stats.datagramsRefused += _batch->Send();
}

void RoomServer::FlushPoses(double now) {
    // On a steady beat: a late round is not followed by a hurried one.
    _nextPoseFlush += _settings.poseIntervalSeconds;
    if (_nextPoseFlush <= now) _nextPoseFlush = now + _settings.poseIntervalSeconds;
    for (auto& [name, room] : _rooms) room->FlushPoses();
}

void RoomServer::Run() {
    while (!_stopRequested.load()) Poll(5);
    Shutdown();
}

void RoomServer::Shutdown() {
    if (_host == nullptr) return;
    const auto bytes = Encode<MessageKind::ServerShutdown>();
    for (auto& [id, connection] : _connections) {
        if (connection.closing) continue;
        SendOne(connection, RoomChannel::Reliable, bytes);
        enet_peer_disconnect_later(connection.peer, 0);
        connection.closing = true;
    }
    enet_host_flush(_host);
    // Give the clients a moment to acknowledge, so they hear of it rather than time out.
    const double deadline = Now() + 1.0;
    while (!_connections.empty() && Now() < deadline) {
        ENetEvent event;
        if (enet_host_service(_host, &event, 10) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            _connections.erase(IdOf(event.peer));
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        }
    }
    _connections.clear();
    _connectionsPerAddress.clear();
    _idleRooms.clear();
    _rooms.clear();
    enet_host_destroy(_host);
    _host = nullptr;
    Log::Info("Room service stopped");
}

RoomServer::Stats RoomServer::GetStats() const {
    Stats stats = _stats;
    stats.connections = _connections.size();
    stats.rooms = _rooms.size();
    stats.memoryBytes = _memory.used;
    return stats;
}

const Room* RoomServer::FindRoom(const std::string& name) const {
    const auto it = _rooms.find(name);
    return it == _rooms.end() ? nullptr : it->second.get();
}

// ---- sending ----

void RoomServer::Send(std::span<const ConnectionId> to, RoomChannel channel,
                      const std::vector<std::uint8_t>& bytes) {
    const enet_uint32 flags = channel == RoomChannel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (packet == nullptr) return;
    for (const ConnectionId id : to) {
        const auto it = _connections.find(id);
        if (it == _connections.end() || it->second.closing) continue;
        if (enet_peer_send(it->second.peer, static_cast<enet_uint8>(channel), packet) == 0) {
            ++_stats.packetsOut;
            _stats.bytesOut += bytes.size();
        }
    }
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void RoomServer::SendOne(Connection& connection, RoomChannel channel,
                         const std::vector<std::uint8_t>& bytes) {
    const ConnectionId id = connection.id;
    const bool wasClosing = connection.closing;
    connection.closing = false;
    Send(std::span(&id, 1), channel, bytes);
    connection.closing = wasClosing;
}

// ---- transport events ----

void RoomServer::OnConnect(ENetPeer* peer) {
    // One address may not take every slot of the service: beyond its cap a connection is
    // dropped at once, which frees its slot for someone else.
    const std::uint32_t address = peer->address.host;
    int& fromAddress = _connectionsPerAddress[address];
    if (static_cast<std::size_t>(fromAddress) >= _settings.maxConnectionsPerAddress) {
        ++_stats.connectionsRefused;
        const double now = Now();
        if (now - _lastRefusalLog >= QuietLogInterval) {
            _lastRefusalLog = now;
            char text[32];
            enet_address_get_host_ip(&peer->address, text, sizeof text);
            Log::Warning(std::string("Room service refuses connections from ") + text +
                         ": it has the most connections one address may have (" +
                         std::to_string(_stats.connectionsRefused) + " refused so far)");
        }
        enet_peer_disconnect_now(peer, 0);
        return;
    }
    ++fromAddress;
    const ConnectionId id = _nextConnectionId++;
    peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    enet_peer_timeout(peer, 0, PeerTimeoutMilliseconds, PeerTimeoutMilliseconds);
    // The transport's unreliable throttle reads the round-trip swings of clients that service
    // their connection once a frame as congestion and drops poses for nothing; unreliable
    // traffic is bounded by the pose tick and the rate limiter instead. The setting reaches the
    // client's end too.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
    Connection connection{
        peer,
        id,
        address,
        nullptr,
        NoClient,
        Now(),
        RateLimiter(_settings.maxMessagesPerSecond, _settings.maxBytesPerSecond),
        RateLimiter(_settings.maxVoiceFramesPerSecond, _settings.maxVoiceBytesPerSecond)};
    _connections.emplace(id, std::move(connection));
}

void RoomServer::OnDisconnect(ENetPeer* peer) {
    if (peer->data == nullptr) return;  // refused at its connect, never counted
    const auto it = _connections.find(IdOf(peer));
    if (it == _connections.end()) return;
    LeaveRoom(it->second);
    if (auto count = _connectionsPerAddress.find(it->second.address);
        count != _connectionsPerAddress.end() && --count->second <= 0) {
        _connectionsPerAddress.erase(count);
    }
    _connections.erase(it);
    peer->data = nullptr;
}

void RoomServer::OnReceive(ENetPeer* peer, std::uint8_t channelId,
                           std::span<const std::uint8_t> bytes) {
    const auto it = _connections.find(IdOf(peer));
    if (it == _connections.end() || it->second.closing) return;
    Connection& c = it->second;
    ++_stats.packetsIn;
    _stats.bytesIn += bytes.size();
    if (bytes.size() > _settings.maxMessageBytes) {
        Bad(c, "packet of " + std::to_string(bytes.size()) + " bytes is larger than the " +
                   std::to_string(_settings.maxMessageBytes) + " allowed");
        return;
    }
    const double now = Now();
    if (!c.limiter.Allow(static_cast<double>(bytes.size()), now)) {
        ++_stats.floodDrops;
        if (now - c.floodWindowStart > FloodWindowSeconds) {
            c.floodWindowStart = now;
            c.floodDropsInWindow = 0;
            Log::Warning("Room service is dropping packets from " + Who(c) +
                         ": it sends faster than allowed");
        }
        if (++c.floodDropsInWindow > static_cast<int>(_settings.maxMessagesPerSecond)) {
            Kick(c, "it kept sending faster than allowed");
        }
        return;
    }
    WireReader r(bytes);
    const std::uint8_t kind = r.U8();
    try {
        Dispatch(c, kind, r, ReliabilityOf(channelId));
    } catch (const std::exception& e) {
        Log::Exception(
            std::string("handling ") + MessageKindName(kind) + " from " + Who(c) + ": " + e.what(),
            "RoomServer::OnReceive");
    }
}

void RoomServer::Housekeeping() {
    const double now = Now();
    _nextHousekeeping = now + HousekeepingInterval;
    ProbePeers();
    MoveRoomsHome();
    for (auto& [id, connection] : _connections) {
        if (connection.room == nullptr && !connection.closing &&
            now - connection.connectedAt > _settings.joinTimeoutSeconds) {
            Kick(connection, "it did not join a room in time");
        }
    }
    // The idle rooms in the order they became idle: the expired ones are at the front.
    while (!_idleRooms.empty() && now - _idleRooms.begin()->first >= _settings.idleSeconds) {
        const std::string name = _idleRooms.begin()->second;
        _idleRooms.erase(_idleRooms.begin());
        Log::Info("Room \"" + name + "\" was empty for its idle period and is dropped");
        _rooms.erase(name);
    }
    // Allowances that have filled up again are forgotten.
    const double perSecond = _settings.newRoomsPerMinute / 60.0;
    std::erase_if(_newRoomAllowance, [&](const auto& entry) {
        return entry.second.rooms + (now - entry.second.at) * perSecond >=
               _settings.newRoomsPerMinute;
    });
}

// ---- judging ----

std::string RoomServer::Who(const Connection& c) const {
    if (c.room == nullptr) return "connection " + std::to_string(c.id) + " (not in a room)";
    return "client " + std::to_string(c.clientId) + " in room \"" + c.room->Name() + "\"";
}

void RoomServer::Bad(Connection& c, const std::string& why) {
    ++_stats.badPackets;
    ++c.badPackets;
    Log::Warning("Room service dropped a bad packet from " + Who(c) + ": " + why);
    if (c.badPackets >= _settings.maxBadPackets) Kick(c, "it sent too many bad packets");
}

void RoomServer::Judge(Connection& c, MessageKind kind, const Outcome& outcome) {
    switch (outcome.verdict) {
        case Verdict::Done:
            return;
        case Verdict::Malformed:
            Bad(c, std::string(MessageKindName(kind)) + ": " + outcome.why);
            return;
        case Verdict::Refused:
        case Verdict::Stale: {
            const double now = Now();
            if (now - c.lastQuietLog < QuietLogInterval) return;
            c.lastQuietLog = now;
            Log::Info(std::string("Room service ignored ") + MessageKindName(kind) + " from " +
                      Who(c) + ": " + outcome.why);
            return;
        }
    }
}

void RoomServer::Kick(Connection& c, const std::string& why) {
    if (c.closing) return;
    ++_stats.kicks;
    Log::Warning("Room service disconnects " + Who(c) + ": " + why);
    LeaveRoom(c);
    c.closing = true;
    enet_peer_disconnect(c.peer, 0);
}

void RoomServer::Refuse(Connection& c, RefusalReason reason, const std::string& text) {
    Log::Warning("Room service refuses " + Who(c) + ": " + text);
    SendOne(c, RoomChannel::Reliable, Encode<MessageKind::Refused>({reason, text}));
    LeaveRoom(c);
    c.closing = true;
    enet_peer_disconnect_later(c.peer, 0);
}

void RoomServer::LeaveRoom(Connection& c) {
    if (c.room == nullptr) return;
    Log::Info("Client " + std::to_string(c.clientId) + " left room \"" + c.room->Name() + "\"");
    c.room->Leave(c.clientId, Now());
    if (c.room->ClientCount() == 0) _idleRooms.emplace(c.room->EmptySince(), c.room->Name());
    c.room = nullptr;
    c.clientId = NoClient;
}

bool RoomServer::EvictIdleRoom() {
    if (_idleRooms.empty()) return false;
    const std::string name = _idleRooms.begin()->second;
    _idleRooms.erase(_idleRooms.begin());
    _rooms.erase(name);
    ++_stats.roomsEvicted;
    const double now = Now();
    if (now - _lastRefusalLog >= QuietLogInterval) {
        _lastRefusalLog = now;
        Log::Info("Room \"" + name + "\" was idle and makes way for a new room (" +
                  std::to_string(_stats.roomsEvicted) + " so far)");
    }
    return true;
}

bool RoomServer::MayOpenRoom(std::uint32_t address, double now) {
    const double capacity = _settings.newRoomsPerMinute;
    auto [it, added] = _newRoomAllowance.try_emplace(address, Allowance{capacity, now});
    Allowance& allowance = it->second;
    allowance.rooms = std::min(capacity, allowance.rooms + (now - allowance.at) * capacity / 60.0);
    allowance.at = now;
    if (allowance.rooms < 1.0) return false;
    allowance.rooms -= 1.0;
    return true;
}

}  // namespace tessellon
