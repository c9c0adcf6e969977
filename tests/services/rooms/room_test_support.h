/*
 * Helpers for tests that run room clients against a server on the loopback address. Ordinary
 * RoomClient objects are built here and updated together from the calling thread until a condition
 * holds. RogueClient goes below that layer: it owns a bare ENet host with one peer, so a test can
 * send bytes of its own choosing. Its state changes only while Pump runs, so a test has to pump
 * before it looks at the connection flags, the client id or the received messages.
 */
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "platform/room/client/room_client.h"
#include "platform/room/protocol/room_protocol.h"
#include "services/rooms/room_server_thread.h"

namespace tessellon::testing {

inline RoomServerSettings LoopbackSettings() {
    RoomServerSettings settings;
    settings.host = "127.0.0.1";
    // By socket convention port 0 asks the system for a free port, so the real port is known only
    // once the server runs, and MakeClient takes it as an argument.
    settings.port = 0;
    return settings;
}

inline std::unique_ptr<RoomClient> MakeClient(std::uint16_t port,
                                              std::uint32_t peerTimeoutMs = 5000) {
    RoomClientSettings settings;
    settings.address.port = port;
    settings.peerTimeoutMilliseconds = peerTimeoutMs;
    return std::make_unique<RoomClient>(settings);
}

// Updates the clients until the condition holds or the time is up; returns the condition.
inline bool PumpUntil(std::initializer_list<RoomClient*> clients,
                      const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto* client : clients) client->Update(0);
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // One more round after the deadline: a message that arrived during the last sleep still
    // counts, and a zero timeout still updates each client once.
    for (auto* client : clients) client->Update(0);
    return condition();
}

// Keeps updating for a while, for checks that something does NOT happen.
inline void PumpFor(std::initializer_list<RoomClient*> clients, std::chrono::milliseconds time) {
    // The condition is never true, so the loop uses up the whole time; the false result carries no
    // meaning and is dropped.
    PumpUntil(
        clients, [] { return false; }, time);
}

inline bool ConnectAll(std::initializer_list<RoomClient*> clients, const std::string& room) {
    // All connections are started before any waiting, then the clients are pumped together. A
    // refused Connect returns at once and leaves the clients before it already connecting.
    for (auto* client : clients) {
        if (!client->Connect(room)) return false;
    }
    return PumpUntil(clients, [&] {
        for (auto* client : clients) {
            if (!client->Connected()) return false;
        }
        return true;
    });
}

// A client that speaks raw bytes to the service, to send what a well-behaved client never would.
class RogueClient {
public:
    // from: the loopback address to send from (127.0.0.2 is another address than the
    // players' 127.0.0.1); any when null.
    explicit RogueClient(std::uint16_t port, const char* from = nullptr) {
        enet_initialize();
        ENetAddress source{};
        if (from != nullptr) {
            enet_address_set_host(&source, from);
            source.port = 0;
        }
        // A null source lets the system choose the local address. The host has room for one peer,
        // and the two zeros mean no bandwidth limit.
        _host = enet_host_create(from != nullptr ? &source : nullptr, 1, RoomChannelCount, 0, 0);
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        // This only starts the handshake; _connected becomes true when Pump sees the connect
        // event.
        _peer = enet_host_connect(_host, &address, RoomChannelCount, 0);
    }
    ~RogueClient() {
        // The immediate form sends its notice right away, which matters because the host is
        // destroyed on the next line and could not deliver a queued one.
        if (_peer != nullptr && _connected) enet_peer_disconnect_now(_peer, 0);
        enet_host_destroy(_host);
    }

    bool WaitConnected() {
        return Pump([&] { return _connected; });
    }
    void Send(const std::vector<std::uint8_t>& bytes, RoomChannel channel = RoomChannel::Reliable) {
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(),
                               channel == RoomChannel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_peer_send(_peer, static_cast<enet_uint8>(channel), packet);
        // Puts the packet on the wire now, so a test need not pump for it to leave.
        enet_host_flush(_host);
    }
    // Joins and waits for the welcome; returns the client id (NoClient on failure).
    std::int32_t Join(const std::string& room) {
        if (!WaitConnected()) return NoClient;
        Send(Encode<MessageKind::Join>(JoinMessage{RoomProtocolVersion, room}));
        // The id is filled in by Pump when it decodes a welcome. With the wait for the connection,
        // a join can take up to two default timeouts, 6 seconds.
        Pump([&] { return _clientId != NoClient; });
        return _clientId;
    }
    bool Pump(const std::function<bool()>& condition,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            ENetEvent event;
            // Drains events until none arrives within 1 ms; that wait also keeps the outer loop
            // from spinning.
            while (enet_host_service(_host, &event, 1) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) _connected = true;
                if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                    _connected = false;
                    // Stays true from here on, so a dropped connection can be told from one that
                    // was never made.
                    _disconnected = true;
                }
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    // The bytes belong to the packet, so they are copied before it is destroyed.
                    std::vector<std::uint8_t> bytes(event.packet->data,
                                                    event.packet->data + event.packet->dataLength);
                    enet_packet_destroy(event.packet);
                    if (!bytes.empty() &&
                        bytes[0] == static_cast<std::uint8_t>(MessageKind::Welcome)) {
                        // The first byte is the message kind and is skipped; the decoder gets only
                        // the body.
                        WireReader r(std::span<const std::uint8_t>(bytes).subspan(1));
                        WelcomeMessage welcome;
                        if (Decode(r, WireLimits{}, welcome)) _clientId = welcome.clientId;
                    }
                    received.push_back(std::move(bytes));
                }
            }
            if (condition()) return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return condition();
    }
    bool Disconnected() const { return _disconnected; }
    bool Connected() const { return _connected; }
    std::int32_t ClientId() const { return _clientId; }

    // Every payload in order of arrival, with its kind byte, welcomes included.
    std::vector<std::vector<std::uint8_t>> received;

private:
    ENetHost* _host = nullptr;
    ENetPeer* _peer = nullptr;
    bool _connected = false;
    bool _disconnected = false;
    std::int32_t _clientId = NoClient;
};

}  // namespace tessellon::testing
