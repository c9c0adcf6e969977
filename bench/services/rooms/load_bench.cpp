// Load: R rooms of 8 clients, each client sending its avatar's three poses at 30 Hz, against a
// tessellon-rooms process. Every client services its connection at 90 Hz, a headset's frame
// rate, and sends on every third frame. Prints the server's CPU use, the traffic per client
// on the wire, the share of the expected poses that arrived and how long they took.
// Usage: rooms_load_bench [rooms=100] [seconds=10] [tessellon-rooms options...]

#include <signal.h>
#include <sys/wait.h>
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

using namespace tessellon;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ClientsPerRoom = 8;
constexpr int Threads = 8;
constexpr int FramesPerSecond = 90;
constexpr int FramesPerPose = 3;
// UDP and IPv4 headers, which the transport's byte counts leave out.
constexpr double DatagramHeaderBytes = 28.0;
// Latency histogram: 0.1 ms buckets up to 500 ms.
constexpr double BucketSeconds = 1e-4;
constexpr std::size_t Buckets = 5000;

const Clock::time_point Start = Clock::now();

double SinceStart() {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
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

double Percentile(const std::vector<std::uint64_t>& histogram, double fraction) {
    std::uint64_t total = 0;
    for (const auto n : histogram) total += n;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < histogram.size(); ++i) {
        seen += histogram[i];
        if (static_cast<double>(seen) >= fraction * static_cast<double>(total))
            return static_cast<double>(i + 1) * BucketSeconds;
    }
    return static_cast<double>(histogram.size()) * BucketSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleEnabled(false);
    const int rooms = argc > 1 ? std::max(1, std::min(400, std::atoi(argv[1]))) : 100;
    const double seconds = argc > 2 ? std::max(1.0, std::min(60.0, std::atof(argv[2]))) : 10.0;

    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        // The service's log would only slow it down here.
        if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), STDERR_FILENO);
        std::vector<char*> args = {const_cast<char*>(TESSELLON_ROOMS_BINARY),
                                   const_cast<char*>("--listen"), const_cast<char*>("127.0.0.1:0")};
        for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(TESSELLON_ROOMS_BINARY, args.data());
        _exit(127);
    }
    close(out[1]);
    FILE* serverOut = fdopen(out[0], "r");
    char line[256] = {};
    unsigned port = 0;
    if (!fgets(line, sizeof line, serverOut) ||
        std::sscanf(line, "tessellon-rooms listening on udp://127.0.0.1:%u", &port) != 1) {
        std::fprintf(stderr, "tessellon-rooms did not start: %s\n", line);
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return 1;
    }

    const int total = rooms * ClientsPerRoom;
    std::vector<Worker> workers(Threads);
    std::atomic<int> connectedTotal{0};
    std::atomic<bool> measuring{false};
    std::atomic<int> measuredWorkers{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            Worker& w = workers[t];
            for (int i = t; i < total; i += Threads) {
                RoomClientSettings settings;
                settings.address.port = static_cast<std::uint16_t>(port);
                settings.peerTimeoutMilliseconds = 20000;
                auto client = std::make_unique<RoomClient>(settings);
                client->Connect("load-" + std::to_string(i / ClientsPerRoom));
                w.clients.push_back(std::move(client));
            }
            const auto joinDeadline = Clock::now() + std::chrono::seconds(60);
            while (Clock::now() < joinDeadline) {
                int connected = 0;
                for (auto& c : w.clients) {
                    c->Update(0);
                    connected += c->Connected() ? 1 : 0;
                }
                if (connected == static_cast<int>(w.clients.size())) break;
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
            auto next = Clock::now();
            std::uint64_t frame = 0;
            bool wasMeasuring = false;
            while (!stop.load()) {
                next += std::chrono::microseconds(1000000 / FramesPerSecond);
                if (frame++ % FramesPerPose == 0) {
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
    const auto warmDeadline = Clock::now() + std::chrono::seconds(60);
    while (connectedTotal.load() < total && Clock::now() < warmDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpuBefore = ProcessCpuSeconds(server);
    const long long dropsBefore = UdpReceiveBufferErrors();
    const auto start = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds(server) - cpuBefore;
    const long long drops = UdpReceiveBufferErrors() - dropsBefore;
    const auto measuredDeadline = Clock::now() + std::chrono::seconds(5);
    while (measuredWorkers.load() < Threads && Clock::now() < measuredDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (auto& thread : threads) thread.join();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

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
    std::printf("load: %d rooms x %d clients (%d connected), %.1f s\n", rooms, ClientsPerRoom,
                clients, wall);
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
        FramesPerSecond, 1000.0 * Percentile(latency, 0.5), 1000.0 * Percentile(latency, 0.99));
    std::printf(
        "  client transport: mean round trip %.1f ms, mean unreliable throttle %.2f; "
        "UDP datagrams dropped for full socket buffers (whole machine): %lld\n",
        rtt / clients, throttle / clients, drops);
    return 0;
}
