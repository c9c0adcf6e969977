// The room server in a group of servers: which rooms are its own (room_placement.h), the probes
// that keep its view of which peers are up, the redirect of a join for a room held elsewhere
// and the hand-back of a room whose holder is up again.

#include <enet/enet.h>

#include <array>
#include <cstring>

#include "platform/engine/log.h"
#include "services/rooms/room_server.h"

namespace tessellon {
namespace {

// Probes travel on the service's own port, so that an answer says the service itself is up.
// Their first two bytes read as a transport header for a peer id that no host has, so a probe
// that reached a transport that does not know it would be dropped there too.
constexpr std::size_t ProbeBytes = 8;
constexpr std::array<std::uint8_t, ProbeBytes> PingProbe{0xFF, 0xFE, 'T', 'S', 'L', 'N', 'P', '?'};
constexpr std::array<std::uint8_t, ProbeBytes> PongProbe{0xFF, 0xFE, 'T', 'S', 'L', 'N', 'P', '!'};

// The server whose host is being serviced on this thread; the transport's intercept hook has
// no room for a pointer of ours.
thread_local RoomServer* t_servicing = nullptr;

void SendProbe(ENetSocket socket, const ENetAddress& to,
               const std::array<std::uint8_t, ProbeBytes>& probe) {
    ENetBuffer buffer;
    buffer.data = const_cast<std::uint8_t*>(probe.data());
    buffer.dataLength = probe.size();
    enet_socket_send(socket, &to, &buffer, 1);
}

}  // namespace

RoomServer::Servicing::Servicing(RoomServer& server) : _previous(t_servicing) {
    t_servicing = &server;
}

RoomServer::Servicing::~Servicing() {
    t_servicing = _previous;
}

bool RoomServer::StartPlacement() {
    if (_settings.servers.empty()) {
        if (_settings.self) {
            Log::Error("Room service: --self is given without --servers");
            return false;
        }
        return true;
    }
    const RoomServerEntry self = _settings.self.value_or(RoomServerEntry{_settings.host, _port});
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < _settings.servers.size(); ++i) {
        if (_settings.servers[i] == self) index = i;
    }
    if (!index) {
        Log::Error("Room service " + self.Text() +
                   " is not in its own list of servers (--servers); give its entry with --self "
                   "when it is not the listen address");
        return false;
    }
    _peerAddresses.clear();
    for (const auto& server : _settings.servers) {
        ENetAddress address{};
        if (enet_address_set_host(&address, server.host.c_str()) != 0) {
            Log::Error("Room service cannot resolve server " + server.Text() + " of --servers");
            return false;
        }
        address.port = server.port;
        _peerAddresses.push_back({address.host, address.port});
    }
    _placement = std::make_unique<RoomPlacement>(_settings.servers, *index,
                                                 _settings.peerSilenceSeconds, Now());
    _host->intercept = &RoomServer::InterceptProbe;
    Log::Info("Room service is " + self.Text() + ", one of " +
              std::to_string(_settings.servers.size()) + " room servers");
    ProbePeers();
    return true;
}

int RoomServer::InterceptProbe(ENetHost* host, ENetEvent*) {
    if (host->receivedDataLength != ProbeBytes) return 0;
    const bool ping = std::memcmp(host->receivedData, PingProbe.data(), ProbeBytes) == 0;
    const bool pong = std::memcmp(host->receivedData, PongProbe.data(), ProbeBytes) == 0;
    if (!ping && !pong) return 0;
    // Answered whoever asks: the answer is no larger than the question.
    if (ping) SendProbe(host->socket, host->receivedAddress, PongProbe);
    RoomServer* server = t_servicing;
    if (pong && server != nullptr && server->_host == host && server->_placement) {
        const auto& from = host->receivedAddress;
        for (std::size_t i = 0; i < server->_peerAddresses.size(); ++i) {
            if (server->_peerAddresses[i].first == from.host &&
                server->_peerAddresses[i].second == from.port) {
                server->OnPeerHeard(i);
            }
        }
    }
    return 1;
}

void RoomServer::OnPeerHeard(std::size_t server) {
    const double now = Now();
    const bool wasLive = _placement->IsLive(server, now);
    _placement->Heard(server, now);
    if (!wasLive) {
        Log::Info("Room server " + _settings.servers[server].Text() +
                  " answers again; its rooms go back to it");
    }
}

void RoomServer::ProbePeers() {
    if (!_placement) return;
    const double now = Now();
    for (std::size_t i = 0; i < _peerAddresses.size(); ++i) {
        if (i == _placement->Self()) continue;
        if (_placementLive.size() <= i) _placementLive.resize(_peerAddresses.size(), true);
        const bool live = _placement->IsLive(i, now);
        if (_placementLive[i] && !live) {
            Log::Warning("Room server " + _settings.servers[i].Text() +
                         " does not answer; its rooms move to the next server of each room");
        }
        _placementLive[i] = live;
        ENetAddress to{};
        to.host = _peerAddresses[i].first;
        to.port = _peerAddresses[i].second;
        SendProbe(_host->socket, to, PingProbe);
    }
}

bool RoomServer::RedirectJoin(Connection& c, const std::string& roomName) {
    if (!_placement) return false;
    const std::size_t holder = _placement->Holder(roomName, Now());
    if (holder == _placement->Self()) return false;
    const RoomServerEntry& to = _settings.servers[holder];
    ++_stats.redirects;
    SendOne(c, RoomChannel::Reliable,
            Encode<MessageKind::Redirect>(RedirectMessage{to.host, to.port, roomName}));
    c.closing = true;
    enet_peer_disconnect_later(c.peer, 0);
    return true;
}

void RoomServer::MoveRoomsHome() {
    if (!_placement) return;
    // A room opened here while its holder was down goes back once the holder answers again:
    // its players take the path of a server that went away and rejoin where every server now
    // sends them, so that no room is held in two places.
    const double now = Now();
    const auto bytes = Encode<MessageKind::ServerShutdown>();
    for (auto& [id, connection] : _connections) {
        if (connection.room == nullptr || connection.closing) continue;
        if (_placement->Holder(connection.room->Name(), now) == _placement->Self()) continue;
        Log::Info("Room \"" + connection.room->Name() + "\" goes back to " +
                  _settings.servers[_placement->Holder(connection.room->Name(), now)].Text());
        ++_stats.roomsMovedHome;
        SendOne(connection, RoomChannel::Reliable, bytes);
        LeaveRoom(connection);
        connection.closing = true;
        enet_peer_disconnect_later(connection.peer, 0);
    }
}

}  // namespace tessellon
