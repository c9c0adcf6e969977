// Load: R rooms of 8 clients, each client sending its avatar's three poses at 30 Hz, against a
// tessellon-rooms process. Every client services its connection at 90 Hz, a headset's frame
// rate, and sends on every third frame. Prints the server's CPU use, the traffic per client
// on the wire, the share of the expected poses that arrived and how long they took.
// Usage: rooms_load_bench [rooms=100] [seconds=10] [--room-servers N] [--bricks-per-second B]
//                         [--pose-every-frames F] [tessellon-rooms options...]
// --room-servers N runs a group of N servers (--servers) and spreads the clients' first
// connections over them, so that most joins are redirected; the CPU figure is the group's.
// --pose-every-frames F sends the poses every F-th frame (default 3; 1 is every frame).
// --bricks-per-second B has every client place B bricks a second as a player does: a held
// brick made through the service, its "create" room message to the room, the held brick
// destroyed.
// Every client comes from this machine's one address: the service is started with that
// address's caps (connections, new rooms a minute) raised to fit, unless the options given set
// them. A run in which not every client joins says so and fails instead of measuring.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include <fstream>
#include <sstream>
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

constexpr int ClientsPerRoom = 8;
constexpr int Threads = 8;
constexpr int FramesPerSecond = 90;
// UDP and IPv4 headers, which the transport's byte counts leave out.
constexpr double DatagramHeaderBytes = 28.0;
// Latency histogram: 0.1 ms buckets up to 500 ms.
constexpr double BucketSeconds = 1e-4;
constexpr std::size_t Buckets = 5000;

const Clock::time_point Start = Clock::now();

double SinceStart() {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

// The machine's count of UDP datagrams dropped because a socket's receive buffer was full
// (every process on the machine, not only this benchmark).
long long UdpReceiveBufferErrors() {
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (!names.starts_with("Udp:")) continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value) {
            if (name == "RcvbufErrors") return std::stoll(value);
        }
    }
    return 0;
}

// Ports free on loopback now, for servers that must know each other's address before they start.
std::vector<std::uint16_t> FreeUdpPorts(int count) {
    std::vector<int> sockets;
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        sockets.push_back(fd);
        ports.push_back(ntohs(address.sin_port));
    }
    for (const int fd : sockets) close(fd);
    return ports;
}

// What a placed brick sends: the "create" message with its record, about this size.
constexpr std::size_t BrickMessageBytes = 160;
const ModelSchema HeldBrickSchema = {
    {1, PropertyType::Bool, true}, {5, PropertyType::Text, true}, {9, PropertyType::Int, true}};

struct Totals {
    std::uint64_t posesSent = 0;
    std::uint64_t posesReceived = 0;
    RoomTransportStats transport;
    double throttleSum = 0.0;
    double roundTripSum = 0.0;
    std::vector<std::uint64_t> latency = std::vector<std::uint64_t>(Buckets + 1, 0);
};

struct Worker {
    std::vector<std::unique_ptr<RoomClient>> clients;
    std::vector<std::shared_ptr<RoomObject>> avatars;
    Totals atStart, atEnd;
    bool measured = false;
    // Counted all the time; the snapshots take the window's share.
    std::uint64_t posesSent = 0;
    std::uint64_t posesReceived = 0;
    std::vector<std::uint64_t> latency = std::vector<std::uint64_t>(Buckets + 1, 0);
    int connected = 0;

    Totals Snapshot() const {
        Totals t;
        t.posesSent = posesSent;
        t.posesReceived = posesReceived;
        t.latency = latency;
        for (const auto& c : clients) {
            const auto& s = c->TransportStats();
            t.transport.datagramsSent += s.datagramsSent;
            t.transport.bytesSent += s.bytesSent;
            t.transport.datagramsReceived += s.datagramsReceived;
            t.transport.bytesReceived += s.bytesReceived;
            t.throttleSum += s.unreliableThrottle;
            t.roundTripSum += s.roundTripMilliseconds;
        }
        return t;
    }
    void CountPose(const Pose& pose) {
        ++posesReceived;
        // The sender wrote the time it sent the pose into its height.
        const double age = SinceStart() - static_cast<double>(pose.position.y);
        latency[std::min(Buckets, static_cast<std::size_t>(std::max(0.0, age) / BucketSeconds))]++;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleEnabled(false);
    const int rooms = argc > 1 ? std::max(1, std::min(400, std::atoi(argv[1]))) : 100;
    const double seconds = argc > 2 ? std::max(1.0, std::min(60.0, std::atof(argv[2]))) : 10.0;

    const int total = rooms * ClientsPerRoom;
    // The caps per address come first: the service takes the last of a repeated option, so
    // options given on the command line win.
    std::vector<std::string> arguments{"--max-connections-per-address", std::to_string(total + 16),
                                       "--new-rooms-per-minute", std::to_string(rooms + 16)};
    int serverCount = 1;
    double bricksPerSecond = 0.0;
    // The game's avatar sends its transforms at 20 Hz; every third frame of 90 is 30 Hz.
    std::uint64_t framesPerPose = 3;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--room-servers" && i + 1 < argc) {
            serverCount = std::max(1, std::min(8, std::atoi(argv[++i])));
        } else if (arg == "--pose-every-frames" && i + 1 < argc) {
            framesPerPose =
                static_cast<std::uint64_t>(std::max(1, std::min(90, std::atoi(argv[++i]))));
        } else if (arg == "--bricks-per-second" && i + 1 < argc) {
            bricksPerSecond = std::max(0.0, std::min(30.0, std::atof(argv[++i])));
        } else {
            arguments.push_back(arg);
        }
    }
    std::vector<std::uint16_t> ports;
    std::vector<testing::StartedService> servers;
    std::vector<std::string> listen(static_cast<std::size_t>(serverCount));
    if (serverCount > 1) {
        std::string list;
        for (const auto port : FreeUdpPorts(serverCount)) {
            listen[ports.size()] = "127.0.0.1:" + std::to_string(port);
            list += (list.empty() ? "" : ",") + listen[ports.size()];
            ports.push_back(port);
        }
        arguments.push_back("--servers");
        arguments.push_back(list);
    }
    for (int s = 0; s < serverCount; ++s) {
        auto serverArguments = arguments;
        if (serverCount > 1) {
            // A later --listen wins over the one the start adds.
            serverArguments.push_back("--listen");
            serverArguments.push_back(listen[static_cast<std::size_t>(s)]);
        }
        // The service's log would only slow it down here.
        servers.push_back(testing::StartService(TESSELLON_ROOMS_EXE, serverArguments, "/dev/null"));
        if (servers.back().port == 0) {
            std::fprintf(stderr, "tessellon-rooms did not start\n");
            return 1;
        }
        if (serverCount == 1) ports.push_back(servers.back().port);
    }
    const auto groupCpuSeconds = [&servers] {
        double sum = 0.0;
        for (const auto& server : servers) sum += testing::ProcessCpuSeconds(server.process->pid());
        return sum;
    };

    std::vector<Worker> workers(Threads);
    std::atomic<int> connectedTotal{0};
    std::atomic<int> joinedWorkers{0};  // workers whose clients have all joined or given up
    std::atomic<bool> measuring{false};
    std::atomic<int> measuredWorkers{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            Worker& w = workers[t];
            for (int i = t; i < total; i += Threads) {
                RoomClientSettings settings;
                settings.address.port = ports[static_cast<std::size_t>(i) % ports.size()];
                settings.peerTimeoutMilliseconds = 20000;
                auto client = std::make_unique<RoomClient>(settings);
                client->Connect("load-" + std::to_string(i / ClientsPerRoom));
                w.clients.push_back(std::move(client));
            }
            const auto joinDeadline = Clock::now() + std::chrono::seconds(60);
            while (Clock::now() < joinDeadline) {
                int settled = 0;
                for (auto& c : w.clients) {
                    c->Update(0);
                    // A refused client is disconnected and stays so: no use waiting for it.
                    settled += c->Connected() || !c->Connecting() ? 1 : 0;
                }
                if (settled == static_cast<int>(w.clients.size())) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto count = [&w](RoomObject& object) {
                object.poseReceived.Add(
                    [&w](RoomObject&, std::size_t, const Pose& pose) { w.CountPose(pose); });
            };
            for (auto& c : w.clients) {
                if (!c->Connected()) continue;
                ++w.connected;
                w.avatars.push_back(c->CreateAvatar("Avatar", {Pose{}, Pose{}, Pose{}}, {}));
                c->objectCreated.Add(count);
                for (auto& [id, o] : c->Objects()) {
                    if (o->Owner() != c->ClientId()) count(*o);
                }
            }
            connectedTotal += w.connected;
            ++joinedWorkers;
            // Each client places its bricks on a beat of its own, spread over the interval.
            const std::uint64_t framesPerBrick =
                bricksPerSecond > 0.0
                    ? std::max<std::uint64_t>(
                          1, static_cast<std::uint64_t>(FramesPerSecond / bricksPerSecond))
                    : 0;
            std::vector<std::shared_ptr<RoomObject>> heldBricks(w.clients.size());
            const std::vector<std::uint8_t> brickMessage(BrickMessageBytes, 0x42);
            ObjectSpec brickSpec;
            brickSpec.templateName = "BuildingBrick";
            brickSpec.poses = {Pose{}};
            brickSpec.models = {HeldBrickSchema};
            brickSpec.ownedByThisClient = true;
            auto next = Clock::now();
            std::uint64_t frame = 0;
            bool wasMeasuring = false;
            while (!stop.load()) {
                next += std::chrono::microseconds(1000000 / FramesPerSecond);
                if (frame++ % framesPerPose == 0) {
                    const float sentAt = static_cast<float>(SinceStart());
                    for (std::size_t k = 0; k < w.avatars.size(); ++k) {
                        auto& client = w.clients[k];
                        if (!client->Connected()) continue;
                        for (std::size_t slot = 0; slot < 3; ++slot) {
                            Pose pose;
                            pose.position = {static_cast<float>(
                                                 std::sin(0.1 * static_cast<double>(frame + slot))),
                                             sentAt, static_cast<float>(k)};
                            if (client->SendPose(*w.avatars[k], slot, pose)) ++w.posesSent;
                        }
                    }
                }
                if (framesPerBrick > 0) {
                    for (std::size_t k = 0; k < w.avatars.size(); ++k) {
                        auto& client = w.clients[k];
                        if (!client->Connected() || (frame + k * 7) % framesPerBrick != 0) continue;
                        if (heldBricks[k]) client->DestroyObject(*heldBricks[k]);
                        client->SendRoomMessage(brickMessage);
                        heldBricks[k] = client->CreateObject(brickSpec);
                    }
                }
                for (auto& c : w.clients) c->Update(0);
                const bool now = measuring.load();
                if (now && !wasMeasuring) w.atStart = w.Snapshot();
                if (!now && wasMeasuring) {
                    w.atEnd = w.Snapshot();
                    w.measured = true;
                    ++measuredWorkers;
                }
                wasMeasuring = now;
                std::this_thread::sleep_until(next);
            }
        });
    }
    // Let everyone join and the avatars spread before measuring.
    const auto warmDeadline = Clock::now() + std::chrono::seconds(70);
    while (joinedWorkers.load() < Threads && Clock::now() < warmDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (connectedTotal.load() < total) {
        stop = true;
        for (auto& thread : threads) thread.join();
        for (auto& server : servers) server.process->Stop(std::chrono::seconds(10));
        std::fprintf(stderr,
                     "rooms_load_bench: only %d of %d clients joined; the service refused or "
                     "dropped the others (its caps: --max-connections, "
                     "--max-connections-per-address, --new-rooms-per-minute, --max-rooms)\n",
                     connectedTotal.load(), total);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpuBefore = groupCpuSeconds();
    const long long dropsBefore = UdpReceiveBufferErrors();
    const auto start = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = groupCpuSeconds() - cpuBefore;
    const long long drops = UdpReceiveBufferErrors() - dropsBefore;
    const auto measuredDeadline = Clock::now() + std::chrono::seconds(5);
    while (measuredWorkers.load() < Threads && Clock::now() < measuredDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (auto& thread : threads) thread.join();
    for (auto& server : servers) server.process->Stop(std::chrono::seconds(10));

    std::uint64_t sent = 0, received = 0;
    double datagramsOut = 0, datagramsIn = 0, bytesOut = 0, bytesIn = 0, throttle = 0, rtt = 0;
    std::vector<std::uint64_t> latency(Buckets + 1, 0);
    for (const auto& w : workers) {
        if (!w.measured) continue;
        sent += w.atEnd.posesSent - w.atStart.posesSent;
        received += w.atEnd.posesReceived - w.atStart.posesReceived;
        const auto& a = w.atStart.transport;
        const auto& b = w.atEnd.transport;
        datagramsOut += static_cast<double>(b.datagramsSent - a.datagramsSent);
        datagramsIn += static_cast<double>(b.datagramsReceived - a.datagramsReceived);
        bytesOut += static_cast<double>(b.bytesSent - a.bytesSent);
        bytesIn += static_cast<double>(b.bytesReceived - a.bytesReceived);
        throttle += w.atEnd.throttleSum;
        rtt += w.atEnd.roundTripSum;
        for (std::size_t i = 0; i < latency.size(); ++i)
            latency[i] += w.atEnd.latency[i] - w.atStart.latency[i];
    }
    const int clients = connectedTotal.load();
    const double perClient = 1.0 / wall / clients;
    const double expected = static_cast<double>(sent) * (ClientsPerRoom - 1);
    std::printf(
        "load: %d rooms x %d clients (%d connected) on %d room server%s, %.1f bricks/s "
        "per client, %.1f s\n",
        rooms, ClientsPerRoom, clients, serverCount, serverCount == 1 ? "" : "s", bricksPerSecond,
        wall);
    std::printf("  server CPU %.3f cores (%.1f%% of one core)\n", cpu / wall, 100.0 * cpu / wall);
    std::printf(
        "  per client: sends %.1f poses/s, receives %.1f of the %.1f poses/s sent to it "
        "(%.2f%% delivered)\n",
        static_cast<double>(sent) * perClient, static_cast<double>(received) * perClient,
        expected * perClient,
        expected > 0 ? 100.0 * static_cast<double>(received) / static_cast<double>(expected) : 0.0);
    std::printf(
        "  per client on the wire (UDP payload + 28 B headers): up %.1f datagrams/s "
        "%.2f kB/s, down %.1f datagrams/s %.2f kB/s\n",
        datagramsOut * perClient,
        (bytesOut + datagramsOut * DatagramHeaderBytes) * perClient / 1000.0,
        datagramsIn * perClient,
        (bytesIn + datagramsIn * DatagramHeaderBytes) * perClient / 1000.0);
    std::printf(
        "  pose latency send to receipt (receivers poll at %d Hz): p50 %.1f ms, "
        "p99 %.1f ms\n",
        FramesPerSecond, 1000.0 * testing::Percentile(latency, 0.5, BucketSeconds),
        1000.0 * testing::Percentile(latency, 0.99, BucketSeconds));
    std::printf(
        "  client transport: mean round trip %.1f ms, mean unreliable throttle %.2f; "
        "UDP datagrams dropped for full socket buffers (whole machine): %lld\n",
        rtt / clients, throttle / clients, drops);
    return 0;
}
