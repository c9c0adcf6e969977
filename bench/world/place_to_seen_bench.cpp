// From one player's release to the placed brick existing for another player: two console
// clients (72 frames a second each) on loopback with the real services. For each placement,
// player B waits for the brick ("await") while A lets go over a brick of the room. Prints the
// whole latency (A's release answer to B's frame with the brick, one monotonic clock) and the
// frames of B between the room message's arrival and the brick (goal: p99 under 3).
//
//   place_to_seen_bench [placements]      (default 200)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/world/building_processes.h"

using namespace tessellon::bench;

namespace {

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    const int placements = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    BuildingProcesses services;
    auto a = services.Client("bench-owner-01");
    auto b = services.Client("bench-watcher-02");
    const ConsoleAnswer created = BuildingProcesses::Ask(*a, "create Latency");
    if (created.event != "room-created") {
        std::fprintf(stderr, "create failed: %s\n", created.status.c_str());
        return 1;
    }
    // One target brick per placement, 0.5 m apart.
    const int columns = 20;
    for (int i = 0; i < placements; ++i) {
        const float x = 0.5f * static_cast<float>(i % columns);
        const float z = 0.5f * static_cast<float>(i / columns);
        if (!services.SubmitBrick(created.code, BuildingProcesses::Uuid(i), x, z)) return 1;
    }
    for (auto* client : {a.get(), b.get()}) {
        const ConsoleAnswer joined = BuildingProcesses::Ask(*client, "join " + created.code, 120s);
        if (joined.event != "joined") {
            std::fprintf(stderr, "join failed: %s\n", joined.status.c_str());
            return 1;
        }
    }

    std::vector<double> latencyMs;
    std::vector<double> frames;
    int missed = 0;
    for (int i = 0; i < placements; ++i) {
        const float x = 0.5f * static_cast<float>(i % columns);
        const float z = 0.5f * static_cast<float>(i / columns);
        const ConsoleAnswer held = BuildingProcesses::Ask(*a, "hold 4x2");
        char hand[96];
        std::snprintf(hand, sizeof hand, "hand %.4f 0.075 %.4f", x + 0.004, z + 0.003);
        BuildingProcesses::Ask(*a, hand);
        b->WriteLine("await " + held.uuid);
        a->WriteLine("release");
        const ConsoleAnswer released = BuildingProcesses::Read(*a);
        const double releasedAt = NowMs();
        const ConsoleAnswer seen = BuildingProcesses::Read(*b);
        if (!released.snapped || seen.event != "seen") {
            ++missed;
            continue;
        }
        latencyMs.push_back(seen.ms - releasedAt);
        frames.push_back(static_cast<double>(seen.frame - seen.messageFrame));
    }
    std::printf("place to seen, %zu placements (%d missed)\n", latencyMs.size(), missed);
    std::printf("  whole latency        p50 %.1f ms   p99 %.1f ms   max %.1f ms\n",
                Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.99),
                Percentile(latencyMs, 1.0));
    std::printf("  B frames after the message   p50 %.0f   p99 %.0f   max %.0f (goal p99 < 3)\n",
                Percentile(frames, 0.5), Percentile(frames, 0.99), Percentile(frames, 1.0));
    for (auto* client : {a.get(), b.get()}) client->WriteLine("quit");
    return missed == 0 ? 0 : 1;
}
