// What the room history costs and how fast a restore is, straight through the storage.
//   backend_history_bench DATABASE_URL [BRICKS] [CHANGES]
// On an empty database (a new SQLite file, or a new PostgreSQL database):
//  1. a typical room (5,000 bricks placed, 1,000 of them moved, 500 taken away): the bytes
//     its current state takes beside the bytes of its history;
//  2. a room of BRICKS bricks (default 50,000) that goes through CHANGES changes in all
//     (default 200,000: its placements, then moves, and removals that are placed again when
//     their brick comes round again): restores to
//     times across its life, each timed, and the undo of the last one.
// Prints one line per figure.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "services/backend/storage/open_storage.h"
#include "services/backend/storage/postgres_connection.h"
#include "services/backend/storage/sqlite_connection.h"

namespace {

using namespace tessellon;
using Clock = std::chrono::steady_clock;

const std::string Owner = "0123456789abcdef0123456789abcdef";
const std::string Builder = "fedcba9876543210fedcba9876543210";

SubmitBrickChange Submit(const std::string& room, int brick, double timestamp, int pose) {
    SubmitBrickChange submit{room, brick % 2 == 0 ? Owner : Builder, {}, timestamp};
    char uuid[37];
    std::snprintf(uuid, sizeof(uuid), "b1570000-0000-4000-8000-%012d", brick);
    submit.brick.uuid = uuid;
    submit.brick.type = brick % 3 == 0 ? "2x2" : "4x2";
    submit.brick.color = -16776961 + brick;
    submit.brick.posX = static_cast<float>((brick + pose) % 100) * 0.0560751f;
    submit.brick.posY = static_cast<float>(brick / 10000) * 0.067136f - 0.02f;
    submit.brick.posZ = static_cast<float>((brick / 100) % 100) * 0.0560751f;
    submit.brick.rotY = pose % 2 == 0 ? 0.0f : 0.7071068f;
    submit.brick.rotW = pose % 2 == 0 ? 1.0f : 0.7071068f;
    return submit;
}

RemoveBrickChange Remove(const std::string& room, int brick, double timestamp) {
    char uuid[37];
    std::snprintf(uuid, sizeof(uuid), "b1570000-0000-4000-8000-%012d", brick);
    return {room, Builder, uuid, timestamp};
}

// Applies in batches as the group commit would.
class Feeder {
public:
    explicit Feeder(BackendStorage& storage) : _storage(storage) {}
    void Add(StorageChange change) {
        _changes.push_back(std::move(change));
        if (_changes.size() >= 2000) Flush();
    }
    void Flush() {
        if (!_changes.empty()) _storage.Apply(_changes);
        _changes.clear();
    }

private:
    BackendStorage& _storage;
    std::vector<StorageChange> _changes;
};

// The bytes of the current state (the bricks and their index) and of the history (its table
// and index), as the database reports them.
std::pair<long long, long long> TableBytes(const std::string& url) {
    long long bricks = -1;
    long long history = -1;
    if (url.rfind("sqlite:", 0) == 0) {
        auto db = OpenSqliteConnection(url.substr(7), true);
        const SqlStatement sizes{"bench_sizes",
                                 "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name"};
        try {
            bricks = history = 0;
            db->Run(sizes, {}, [&](const SqlRow& row) {
                const std::string name(row.Text(0));
                if (name == "bricks" || name == "bricks_present") bricks += row.Int(1);
                if (name == "brick_history" || name == "brick_history_room") history += row.Int(1);
            });
        } catch (const StorageError& e) {
            std::printf("(no table sizes: %s)\n", e.what());
        }
    } else {
        auto db = OpenPostgresConnection(url);
        db->Execute("VACUUM ANALYZE");
        const SqlStatement sizes{"bench_sizes",
                                 "SELECT pg_total_relation_size('bricks'), "
                                 "pg_total_relation_size('brick_history')"};
        db->Run(sizes, {}, [&](const SqlRow& row) {
            bricks = row.Int(0);
            history = row.Int(1);
        });
    }
    return {bricks, history};
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE_URL [BRICKS] [CHANGES]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const int bricks = argc > 2 ? std::atoi(argv[2]) : 50000;
    const int changes = argc > 3 ? std::atoi(argv[3]) : 200000;
    try {
        auto storage = OpenStorage(url);
        Feeder feed(*storage);

        // 1. The typical room.
        const std::string typical = "11111111";
        feed.Add(CreateRoomChange{{typical, "Typical", Owner, "0.2", false}, 0});
        double t = 1;
        for (int i = 0; i < 5000; ++i) feed.Add(Submit(typical, i, t++, 0));
        for (int i = 0; i < 1000; ++i) {  // a move is a take and a placement
            feed.Add(Remove(typical, i * 5, t++));
            feed.Add(Submit(typical, i * 5, t++, 1));
        }
        for (int i = 0; i < 500; ++i) feed.Add(Remove(typical, i * 10 + 1, t++));
        feed.Flush();
        const auto [stateBytes, historyBytes] = TableBytes(url);
        std::printf("typical room: %lld bricks, %lld history entries\n",
                    static_cast<long long>(storage->CountBricks(typical)),
                    static_cast<long long>(storage->CountHistory(typical)));
        std::printf("typical room: current state %lld bytes, history %lld bytes (%.2f x)\n",
                    stateBytes, historyBytes,
                    stateBytes > 0
                        ? static_cast<double>(historyBytes) / static_cast<double>(stateBytes)
                        : 0.0);

        // 2. The large room.
        const std::string large = "22222222";
        feed.Add(CreateRoomChange{{large, "Large", Owner, "0.2", false}, 0});
        std::vector<bool> present(static_cast<std::size_t>(bricks), false);
        std::vector<double> marks;  // the room clock at each quarter of its changes
        const Clock::time_point building = Clock::now();
        t = 1000;
        for (int k = 0; k < changes; ++k) {
            if (k % (changes / 4) == 0) marks.push_back(t - 0.5);
            const int brick = k < bricks ? k : static_cast<int>((k * 7919LL) % bricks);
            const auto index = static_cast<std::size_t>(brick);
            if (!present[index]) {
                feed.Add(Submit(large, brick, t, 0));
                present[index] = true;
            } else if (k % 5 != 0) {
                feed.Add(Submit(large, brick, t, k));
            } else {
                feed.Add(Remove(large, brick, t));
                present[index] = false;
            }
            t += 1;
        }
        feed.Flush();
        marks.push_back(t);
        std::printf(
            "large room: %d changes applied in %.2f s (%.0f a second); %lld bricks, "
            "%lld history entries\n",
            changes, SecondsSince(building), static_cast<double>(changes) / SecondsSince(building),
            static_cast<long long>(storage->CountBricks(large)),
            static_cast<long long>(storage->CountHistory(large)));

        double now = t + 10;
        std::vector<double> targets{0};
        targets.insert(targets.end(), marks.begin() + 1, marks.end());
        double lastStamp = 0;
        for (double at : targets) {
            const Clock::time_point start = Clock::now();
            const std::vector<StorageChange> restore{RestoreRoomChange{large, Owner, at, now}};
            const ChangeResult result = storage->Apply(restore).at(0);
            std::printf("restore to %.1f: %.3f s (%lld placed, %lld removed) -> %lld bricks%s\n",
                        at, SecondsSince(start), static_cast<long long>(result.restoredPlaced),
                        static_cast<long long>(result.restoredRemoved),
                        static_cast<long long>(storage->CountBricks(large)),
                        result.outcome == ChangeOutcome::Done ? "" : " FAILED");
            lastStamp = result.restoredAt;
            now += 10;
        }
        const Clock::time_point start = Clock::now();
        const std::vector<StorageChange> undo{RestoreRoomChange{large, Owner, lastStamp - 1, now}};
        const ChangeResult result = storage->Apply(undo).at(0);
        std::printf("undo of the last restore: %.3f s (%lld placed, %lld removed)\n",
                    SecondsSince(start), static_cast<long long>(result.restoredPlaced),
                    static_cast<long long>(result.restoredRemoved));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
