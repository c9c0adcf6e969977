// Fills a room with bricks straight through the storage, for the room-download benchmark.
//   backend_bench_seed DATABASE_URL ROOM_CODE BRICKS OWNER_USER_ID
// Creates the room (minor version 0.2) if it is missing.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/services/backend/seed_bricks.h"
#include "services/backend/storage/open_storage.h"

int main(int argc, char** argv) {
    using namespace tessellon;
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s DATABASE_URL ROOM_CODE BRICKS OWNER_USER_ID\n", argv[0]);
        return 2;
    }
    const std::string code = argv[2];
    const int count = std::atoi(argv[3]);
    const std::string owner = argv[4];
    try {
        auto storage = OpenStorage(argv[1]);
        std::vector<StorageChange> changes;
        changes.push_back(CreateRoomChange{{code, "Benchmark", owner, "0.2", false}, 0});
        for (int i = 0; i < count; ++i) {
            changes.push_back(SubmitBrickChange{
                code, owner, bench::SeedBrick(0, i, i % 3 == 0 ? "2x2" : "4x2"), 1.0});
            if (changes.size() >= 5000) {
                storage->Apply(changes);
                changes.clear();
            }
        }
        storage->Apply(changes);
        std::printf("room %s: %lld bricks\n", code.c_str(),
                    static_cast<long long>(storage->CountBricks(code)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
