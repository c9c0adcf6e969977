// Load: R rooms of 8 clients, each client sending its avatar's three poses at 30 Hz, against a
// tessellon-rooms process. Prints the server's CPU use and the traffic per client.
// Usage: rooms_load_bench [rooms=100] [seconds=10]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Forks a room server on a free loopback port, loads it from eight threads that each own a share
// of the clients, and turns CPU time and pose counts into rates per second of wall time. The main
// thread learns the port from the server's first output line, waits for the joins, then opens and
// closes the window through measuring. A Worker's clients are driven by its own thread alone;
// connectedTotal, measuring and stop carry state between the threads. Both CPU readings come
// before the server is terminated, because its /proc entry goes with it.
constexpr int ClientsPerRoom = 8;
constexpr int Threads = 8;

// Gives user plus system time since the process started, so a load figure needs the difference of
// two readings. An unreadable stat file leaves the text empty and gives 0.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or brackets, so only the
    // last ')' reliably ends it.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    // Skipping the bracket and the space after it makes the first token field 3, which is why the
    // count below starts at 3. Fields 14 and 15 are user and system time in clock ticks.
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

struct Worker {
    std::vector<std::unique_ptr<RoomClient>> clients;
    std::vector<std::shared_ptr<RoomObject>> avatars;
    // Counted only while measuring is set, unlike posesReceived, which runs from the join onwards.
    std::uint64_t posesSent = 0;
    std::uint64_t posesReceived = 0;
    int connected = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Log::SetConsoleEnabled(false);
    // Text that is no number reads as 0 and becomes 1 room; the upper limit of 400 rooms means
    // 3200 clients.
    const int rooms = argc > 1 ? std::max(1, std::min(400, std::atoi(argv[1]))) : 100;
    const double seconds = argc > 2 ? std::max(1.0, std::min(60.0, std::atof(argv[2]))) : 10.0;

    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(TESSELLON_ROOMS_BINARY, TESSELLON_ROOMS_BINARY, "--listen", "127.0.0.1:0",
              static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit leaves out the exit handlers and buffered output
        // copied from the parent.
        _exit(127);
    }
    // While the parent held this write end, fgets would never see end of file if the server exited
    // without printing.
    close(out[1]);
    FILE* serverOut = fdopen(out[0], "r");
    char line[256] = {};
    unsigned port = 0;
    if (!fgets(line, sizeof line, serverOut) ||
        std::sscanf(line, "tessellon-rooms listening on udp://127.0.0.1:%u", &port) != 1) {
        std::fprintf(stderr, "tessellon-rooms did not start: %s\n", line);
        kill(server, SIGKILL);
        return 1;
    }

    const int total = rooms * ClientsPerRoom;
    std::vector<Worker> workers(Threads);
    std::atomic<int> connectedTotal{0};
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            Worker& w = workers[t];
            // Deals the clients out in strides: thread 3 takes 3, 11, 19 and so on. With as many
            // threads as clients in a room, each thread holds one client of every room.
            for (int i = t; i < total; i += Threads) {
                RoomClientSettings settings;
                settings.address.port = static_cast<std::uint16_t>(port);
                settings.peerTimeoutMilliseconds = 20000;
                auto client = std::make_unique<RoomClient>(settings);
                client->Connect("load-" + std::to_string(i / ClientsPerRoom));
                w.clients.push_back(std::move(client));
            }
            const auto joinDeadline = Clock::now() + std::chrono::seconds(60);
            // All clients of the thread are updated in turn, so their joins proceed side by side.
            // Those not connected after 60 s get no avatar and are not counted.
            while (Clock::now() < joinDeadline) {
                int connected = 0;
                for (auto& c : w.clients) {
                    c->Update(0);
                    connected += c->Connected() ? 1 : 0;
                }
                if (connected == static_cast<int>(w.clients.size())) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (auto& c : w.clients) {
                if (!c->Connected()) continue;
                ++w.connected;
                auto avatar = c->CreateAvatar("Avatar", {Pose{}, Pose{}, Pose{}}, {});
                for (std::size_t slot = 0; slot < 3; ++slot) {
                    avatar->poseReceived.Add([&w](RoomObject&, std::size_t, const Pose&) {});
                }
                w.avatars.push_back(avatar);
                // Covers objects that appear from now on; the loop below covers those already in
                // the room.
                c->objectCreated.Add([&w](RoomObject& o) {
                    o.poseReceived.Add(
                        [&w](RoomObject&, std::size_t, const Pose&) { ++w.posesReceived; });
                });
                for (auto& [id, o] : c->Objects()) {
                    // The client's own avatar is already among the objects and must not count as
                    // received traffic.
                    if (o->Owner() != c->ClientId()) {
                        o->poseReceived.Add(
                            [&w](RoomObject&, std::size_t, const Pose&) { ++w.posesReceived; });
                    }
                }
            }
            connectedTotal += w.connected;
            auto next = Clock::now();
            std::uint64_t tick = 0;
            while (!stop.load()) {
                // The next round is set from the previous due time, not from now, so delays do not
                // add up. After an overrun the following rounds start without sleeping until they
                // have caught up.
                next += std::chrono::microseconds(33333);
                const double phase = static_cast<double>(tick++) / 30.0;
                for (std::size_t k = 0; k < w.avatars.size(); ++k) {
                    auto& client = w.clients[k];
                    if (!client->Connected()) continue;
                    for (std::size_t slot = 0; slot < 3; ++slot) {
                        Pose pose;
                        pose.position = {static_cast<float>(std::sin(phase + slot)), 1.6f,
                                         static_cast<float>(k)};
                        // Poses are sent in every round, before and after the window too; only the
                        // count depends on measuring.
                        if (client->SendPose(*w.avatars[k], slot, pose) && measuring.load()) {
                            ++w.posesSent;
                        }
                    }
                }
                for (auto& c : w.clients) c->Update(0);
                std::this_thread::sleep_until(next);
                while (Clock::now() < next) {
                    for (auto& c : w.clients) c->Update(0);
                }
            }
        });
    }
    // Let everyone join and the avatars spread before measuring.
    const auto warmDeadline = Clock::now() + std::chrono::seconds(60);
    // If some clients never join, the run goes on after 60 s, and the rates are divided by the
    // number that did connect.
    while (connectedTotal.load() < total && Clock::now() < warmDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::uint64_t receivedBefore = 0;
    for (auto& w : workers) receivedBefore += w.posesReceived;
    const double cpuBefore = ProcessCpuSeconds(server);
    const auto start = Clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    // The sleep may last longer than asked, so the rates use the time that really passed.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds(server) - cpuBefore;
    stop = true;
    // The counters are plain integers, so the sums below wait until no thread can still change
    // them.
    for (auto& thread : threads) thread.join();
    std::uint64_t sent = 0, received = 0;
    for (auto& w : workers) {
        sent += w.posesSent;
        received += w.posesReceived;
    }
    received -= receivedBefore;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    // PoseUpdate/PoseChanged without velocities: kind + id + slot + position + rotation + flag.
    const double poseBytes = 1 + 8 + 1 + 12 + 16 + 1;
    const int clients = connectedTotal.load();
    std::printf("load: %d rooms x %d clients (%d connected), %.1f s\n", rooms, ClientsPerRoom,
                clients, wall);
    // For example, 5 s of CPU time over 10 s of wall time prints as 0.500 cores and 50.0%.
    std::printf("  server CPU %.3f cores (%.1f%% of one core)\n", cpu / wall, 100.0 * cpu / wall);
    // A pose is 39 bytes here. Three poses at 30 Hz make 90 poses/s or 3.5 kB/s sent; hearing all
    // seven others in full would be 630 poses/s or 24.6 kB/s.
    std::printf(
        "  per client: sends %.1f poses/s (%.1f kB/s payload), receives %.1f poses/s "
        "(%.1f kB/s payload)\n",
        sent / wall / clients, sent / wall / clients * poseBytes / 1000.0,
        received / wall / clients, received / wall / clients * poseBytes / 1000.0);
    std::printf("  (payload excludes ENet and UDP headers, about 40 bytes per datagram)\n");
    return 0;
}
