// Eight players building in one room: each places two bricks a second (onto bricks of the
// room) for a minute, all at once, as separate console clients with the real services. At the
// end every player's brick store and the backend must hold the same bricks: none lost.
//
//   players_bench [players] [seconds]      (default 8 players, 60 s)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/world/building_processes.h"

using namespace tessellon::bench;

// The phases depend on their order: the targets are stored before anyone joins, everyone has
// joined before the common start time is taken, and the stores are compared only after all threads
// have ended.
int main(int argc, char** argv) {
    const int players = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    // Two a second matches the 500 ms step in the threads; 60 seconds give 120 placements per
    // player.
    const int perPlayer = 2 * seconds;
    BuildingProcesses services;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (int p = 0; p < players; ++p) {
        // Client 0 uses the same user id under which SubmitBrick stores the targets; the others
        // count from bench-player-11.
        clients.push_back(
            services.Client(p == 0 ? "bench-owner-01" : "bench-player-" + std::to_string(p + 10)));
    }
    const ConsoleAnswer created = BuildingProcesses::Ask(*clients[0], "create Crowd");
    if (created.event != "room-created") return 1;
    // Each player builds on a patch of its own: one target brick per placement.
    const auto target = [&](int p, int i) {
        // Twenty columns span 9.5 m and patches start 12 m apart, so neighbouring patches stay
        // clear of each other. Target 45 of player 2 lies at x = 26.5, z = 1.
        return std::pair{0.5f * static_cast<float>(i % 20) + 12.0f * static_cast<float>(p),
                         0.5f * static_cast<float>(i / 20)};
    };
    for (int p = 0; p < players; ++p) {
        for (int i = 0; i < perPlayer; ++i) {
            const auto [x, z] = target(p, i);
            // Each player has a block of 100000 ids, which keeps them distinct as long as
            // perPlayer does not exceed that.
            if (!services.SubmitBrick(created.code, BuildingProcesses::Uuid(p * 100000 + i), x,
                                      z)) {
                return 1;
            }
        }
    }
    for (auto& client : clients) {
        if (BuildingProcesses::Ask(*client, "join " + created.code, 180s).event != "joined") {
            std::fprintf(stderr, "a player could not join\n");
            return 1;
        }
    }

    std::atomic<int> snapped{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < players; ++p) {
        // `p` is copied because the loop goes on changing it while the thread runs; the captured
        // references stay valid because the threads are joined before main leaves.
        threads.emplace_back([&, p] {
            // Each thread talks to its own client only, so the exchanges need no lock.
            ChildProcess& client = *clients[static_cast<std::size_t>(p)];
            for (int i = 0; i < perPlayer; ++i) {
                // Times are counted from the common start, so a slow placement does not delay the
                // whole schedule; a late thread goes on at once. Player 2 makes placement 3 at
                // 1620 ms.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(500 * i + 60 * p));
                const auto [x, z] = target(p, i);
                // The answer is not used but must be read, or it would be mistaken for the answer
                // to a later command.
                BuildingProcesses::Ask(client, "hold 4x2");
                char hand[96];
                // The hand is 4 mm and 3 mm off the target's centre, so the release depends on
                // snapping and not on an exact position.
                std::snprintf(hand, sizeof hand, "hand %.4f 0.075 %.4f", x + 0.004, z + 0.003);
                BuildingProcesses::Ask(client, hand);
                if (BuildingProcesses::Ask(client, "release").snapped) {
                    ++snapped;
                } else {
                    ++failed;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Taken before the settling pause below, so the printed duration covers the placements only.
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(3s);  // the last messages and submissions land

    const std::vector<std::string> backend = services.StoredUuids(created.code);
    const std::set<std::string> expected(backend.begin(), backend.end());
    int disagreeing = 0;
    for (auto& client : clients) {
        const auto uuids = BuildingProcesses::StoreUuids(*client);
        // Comparing sets ignores the order in which bricks arrived at each client.
        if (std::set<std::string>(uuids.begin(), uuids.end()) != expected) ++disagreeing;
    }
    // There is one target per placement, so this number is also the number of targets: 8 players
    // with 120 each give 960, and the backend should end with 1920.
    const int placedExpected = players * perPlayer;
    std::printf("%d players, %d s, %d placements in %.1f s\n", players, seconds, placedExpected,
                took);
    std::printf("  snapped %d, did not snap %d\n", snapped.load(), failed.load());
    std::printf("  backend holds %zu bricks (room %d + placed %d)\n", expected.size(),
                placedExpected, placedExpected);
    std::printf("  stores that disagree with the backend: %d of %d\n", disagreeing, players);
    for (auto& client : clients) client->WriteLine("quit");
    // Agreement alone is not enough: a brick missing everywhere would leave all stores equal, and
    // only the total would show it.
    const bool ok = failed == 0 && disagreeing == 0 &&
                    expected.size() == static_cast<std::size_t>(2 * placedExpected);
    std::printf("  %s\n", ok ? "no brick lost" : "BRICKS LOST OR DIFFERENT");
    return ok ? 0 : 1;
}
