// Floods against a tessellon-rooms process, and what a player meets meanwhile.
// Usage: rooms_abuse_bench SCENARIO [tessellon-rooms options...]
//   connections  4,200 ENet connections from 127.0.0.2 that never join, reconnecting when
//                dropped, for 10 s; every half second a player at 127.0.0.1 connects and
//                joins a room: how long that takes, and how many attack connections the
//                service holds.
//   rooms        joins of fresh room names from 127.0.0.2 as fast as they go for 5 s, each
//                connection leaving at once (its room then idle); then a player opens a new
//                room: whether it can, and how long it takes.
//   memory       one client, then six (each in a room of its own), create objects of three
//                16 KB texts as fast as the service lets them for 30 s: the service's resident
//                memory, sampled every second, and its peak.
// Every loop is bounded in time; the program stops the service and ends by itself.

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "platform/room/client/room_client.h"
#include "tests/support/loopback_services.h"
#include "tests/support/process_figures.h"

using namespace tessellon;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Service {
    pid_t pid = -1;
    std::uint16_t port = 0;
};

// A player connects and joins, while `meanwhile` runs between its updates; the milliseconds
// it took, or -1 after 5 s.
double PlayerJoins(
    std::uint16_t port, const std::string& room, const std::function<void()>& meanwhile = [] {}) {
    RoomClientSettings settings;
    settings.address.port = port;
    RoomClient player(settings);
    const auto start = Clock::now();
    if (!player.Connect(room)) return -1;
    while (Clock::now() - start < std::chrono::seconds(5)) {
        player.Update(0);
        if (player.Connected()) {
            const double ms = Ms(Clock::now() - start);
            player.Disconnect();
            for (int i = 0; i < 20; ++i) player.Update(1);
            return ms;
        }
        if (!player.Connecting()) return -1;
        meanwhile();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// Many raw ENet connections from one loopback address, 100 to a host.
class Flood {
public:
    Flood(std::uint16_t port, int connections) {
        ENetAddress source{};
        enet_address_set_host(&source, "127.0.0.2");
        enet_address_set_host(&_target, "127.0.0.1");
        _target.port = port;
        for (int made = 0; made < connections; made += 100) {
            ENetHost* host = enet_host_create(&source, 100, RoomChannelCount, 0, 0);
            if (host == nullptr) break;
            _hosts.push_back(host);
            for (int i = 0; i < 100 && made + i < connections; ++i) {
                enet_host_connect(host, &_target, RoomChannelCount, 0);
            }
        }
    }
    ~Flood() {
        for (ENetHost* host : _hosts) enet_host_destroy(host);
    }
    // Services every host once; a dropped connection connects again.
    void Service() {
        for (ENetHost* host : _hosts) {
            ENetEvent event;
            while (enet_host_service(host, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                    enet_host_connect(host, &_target, RoomChannelCount, 0);
                    ++reconnects;
                } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                }
            }
        }
    }
    int Connected() const {
        int count = 0;
        for (ENetHost* host : _hosts) {
            for (std::size_t i = 0; i < host->peerCount; ++i) {
                count += host->peers[i].state == ENET_PEER_STATE_CONNECTED ? 1 : 0;
            }
        }
        return count;
    }
    long reconnects = 0;

private:
    ENetAddress _target{};
    std::vector<ENetHost*> _hosts;
};

int Connections(const Service& service) {
    Flood flood(service.port, 4200);
    const auto start = Clock::now();
    auto nextPlayer = start + std::chrono::seconds(1);
    std::vector<double> joins;
    int failed = 0;
    int rounds = 0;
    while (Clock::now() - start < std::chrono::seconds(10)) {
        flood.Service();
        if (Clock::now() >= nextPlayer) {
            // The flood goes on while the player joins.
            const double ms = PlayerJoins(service.port, "player-" + std::to_string(rounds++),
                                          [&] { flood.Service(); });
            if (ms < 0) {
                ++failed;
            } else {
                joins.push_back(ms);
            }
            nextPlayer = Clock::now() + std::chrono::milliseconds(500);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::sort(joins.begin(), joins.end());
    std::printf(
        "connections: 4200 from 127.0.0.2; the service holds %d of them at the end, "
        "%ld reconnects\n",
        flood.Connected(), flood.reconnects);
    std::printf(
        "connections: players joining during the flood: %zu joined, %d did not; "
        "median %.1f ms, max %.1f ms\n",
        joins.size(), failed, joins.empty() ? -1.0 : joins[joins.size() / 2],
        joins.empty() ? -1.0 : joins.back());
    return 0;
}

int Rooms(const Service& service) {
    ENetAddress source{};
    enet_address_set_host(&source, "127.0.0.2");
    ENetAddress target{};
    enet_address_set_host(&target, "127.0.0.1");
    target.port = service.port;
    ENetHost* host = enet_host_create(&source, 256, RoomChannelCount, 0, 0);
    long joined = 0, refused = 0, asked = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(5)) {
        if (host->connectedPeers < 200) enet_host_connect(host, &target, RoomChannelCount, 0);
        ENetEvent event;
        while (enet_host_service(host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                const auto bytes = Encode<MessageKind::Join>(
                    JoinMessage{RoomProtocolVersion, "fresh-" + std::to_string(asked++)});
                enet_peer_send(
                    event.peer, 0,
                    enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                const std::uint8_t kind = event.packet->dataLength > 0 ? event.packet->data[0] : 0;
                if (kind == static_cast<std::uint8_t>(MessageKind::Welcome)) {
                    ++joined;
                    enet_peer_disconnect_now(event.peer, 0);  // the room is left idle
                } else if (kind == static_cast<std::uint8_t>(MessageKind::Refused)) {
                    ++refused;
                    enet_peer_disconnect_now(event.peer, 0);
                }
                enet_packet_destroy(event.packet);
            }
        }
    }
    enet_host_destroy(host);
    std::printf(
        "rooms: %ld joins of fresh names asked from 127.0.0.2 in 5 s: %ld opened a room, "
        "%ld refused\n",
        asked, joined, refused);
    const double ms = PlayerJoins(service.port, "the-players-new-room");
    std::printf("rooms: a player opening a new room afterwards: %s in %.1f ms\n",
                ms < 0 ? "FAILED" : "joined", ms);
    return 0;
}

void MemoryRound(const Service& service, int clients) {
    std::vector<std::unique_ptr<RoomClient>> builders;
    for (int i = 0; i < clients; ++i) {
        RoomClientSettings settings;
        settings.address.port = service.port;
        builders.push_back(std::make_unique<RoomClient>(settings));
        builders.back()->Connect("memory-" + std::to_string(clients) + "-" + std::to_string(i));
    }
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        bool all = true;
        for (auto& b : builders) {
            b->Update(0);
            all = all && b->Connected();
        }
        if (all) break;
    }
    const ModelSchema schema = {{1, PropertyType::Text, true},
                                {2, PropertyType::Text, true},
                                {3, PropertyType::Text, true}};
    ObjectSpec spec;
    spec.templateName = "4x2";
    spec.poses = {Pose{}};
    spec.models = {schema};
    spec.ownedByThisClient = true;
    const std::string text(16 * 1024 - 64, 'm');
    double peak = 0;
    long created = 0;
    const auto start = Clock::now();
    auto nextSample = start;
    // 48 KB an object; about 60 objects a second stays under the default 4 MB/s a client may
    // send, so the rate limiter lets all of them through.
    auto nextObject = start;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (Clock::now() >= nextObject) {
            for (auto& b : builders) {
                if (!b->Connected()) continue;
                auto object = b->CreateObject(spec);
                for (std::uint16_t id = 1; id <= 3; ++id) object->Model(0)->Set(id, text);
                ++created;
            }
            nextObject += std::chrono::milliseconds(16);
        }
        for (auto& b : builders) b->Update(0);
        if (Clock::now() >= nextSample) {
            peak = std::max(peak, testing::ResidentMegabytes(service.pid));
            nextSample += std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int connected = 0;
    for (auto& b : builders) connected += b->Connected() ? 1 : 0;
    std::printf(
        "memory: %d client(s), %ld objects of 48 KB sent in 30 s, %d still connected: "
        "service peak %.1f MB, at the end %.1f MB\n",
        clients, created, connected, peak, testing::ResidentMegabytes(service.pid));
    for (auto& b : builders) b->Disconnect();
    for (int i = 0; i < 50; ++i) {
        for (auto& b : builders) b->Update(1);
    }
}

int Memory(const Service& service) {
    std::printf("memory: the service at the start: %.1f MB\n",
                testing::ResidentMegabytes(service.pid));
    MemoryRound(service, 1);
    MemoryRound(service, 6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleEnabled(false);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s connections|rooms|memory [tessellon-rooms options...]\n",
                     argv[0]);
        return 2;
    }
    enet_initialize();
    const std::string scenario = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    const testing::StartedService started =
        testing::StartService(TESSELLON_ROOMS_EXE, arguments, "/dev/null");
    if (started.port == 0) {
        std::fprintf(stderr, "tessellon-rooms did not start\n");
        return 1;
    }
    const Service service{started.process->pid(), started.port};
    int result = 2;
    if (scenario == "connections") {
        result = Connections(service);
    } else if (scenario == "rooms") {
        result = Rooms(service);
    } else if (scenario == "memory") {
        result = Memory(service);
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    }
    started.process->Stop(std::chrono::seconds(10));
    return result;
}
