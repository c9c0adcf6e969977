// Where the time of a 50,000-brick room download goes: reading the rows, writing the JSON,
// and compressing it. Google Benchmark; not run by ctest.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "bench/services/backend/seed_bricks.h"
#include "services/backend/http/gzip_body.h"
#include "services/backend/storage/brick_json.h"
#include "services/backend/storage/open_storage.h"

namespace tessellon {
namespace {

// Times the stages of a room download against one SQLite room that the benchmarks share. The first
// benchmark to run builds the room through SeededStorage, before its timed loop, and later ones
// only read it. Reading alone and reading with JSON writing are separate benchmarks, so their
// difference shows the cost of the writing. Joining stored records is the alternative to both, and
// compression runs on a finished answer.
constexpr int Bricks = 50000;
const char* const Code = "55555555";

// A SQLite room of Bricks bricks in a temporary directory, removed when the program ends.
struct SeededRoom {
    std::filesystem::path dir;
    std::unique_ptr<BackendStorage> storage;
    // Members are destroyed only after this body, so the storage is closed by hand before its
    // database file is deleted.
    ~SeededRoom() {
        storage.reset();
        std::filesystem::remove_all(dir);
    }
};

BackendStorage& SeededStorage() {
    static SeededRoom room = [] {
        const auto dir = std::filesystem::temp_directory_path() /
                         ("tessellon-fetch-bench-" + std::to_string(getpid()));
        // Process ids come round again, so a directory left by an ended run could otherwise bring
        // its old database into this one.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto opened = OpenStorage("sqlite:" + (dir / "db.sqlite3").string());
        std::vector<StorageChange> changes;
        changes.push_back(CreateRoomChange{{Code, "Bench", "0123456789abcdef", "0.2", false}, 0});
        for (int i = 0; i < Bricks; ++i) {
            changes.push_back(
                SubmitBrickChange{Code, "0123456789abcdef", bench::SeedBrick(0, i, "4x2"), 1.0});
        }
        opened->Apply(changes);
        // The room must be built in place: the declared destructor suppresses the move constructor
        // and the unique_ptr rules out copying, so returning a named SeededRoom would not compile.
        return SeededRoom{dir, std::move(opened)};
    }();
    return *room.storage;
}

void ReadRows(benchmark::State& state) {
    BackendStorage& storage = SeededStorage();
    for (auto _ : state) {
        int rows = 0;
        storage.ForEachBrick(Code, [&](const BrickValues&) { ++rows; });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(ReadRows)->Unit(benchmark::kMillisecond);

void ReadRowsAndWriteJson(benchmark::State& state) {
    BackendStorage& storage = SeededStorage();
    std::size_t size = 0;
    for (auto _ : state) {
        FetchAnswerWriter writer;
        storage.ForEachBrick(Code, [&](const BrickValues& b) { writer.Add(b); });
        // Overwritten on each pass, so the counter reports the bytes of one answer, not a sum.
        size = writer.Finish("01234567").size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(ReadRowsAndWriteJson)->Unit(benchmark::kMillisecond);

// What a download that finds no kept answer does: the stored record texts, joined.
void JoinStoredRecords(benchmark::State& state) {
    BackendStorage& storage = SeededStorage();
    std::size_t size = 0;
    for (auto _ : state) {
        // The first pass gives 0; later ones give the previous answer's size plus an eighth, so
        // 8,000,000 bytes become 9,000,000.
        FetchAnswerWriter writer(size + size / 8);
        storage.ForEachBrickRecord(Code, [&](std::string_view r) { writer.AddRecord(r); });
        size = writer.Finish("01234567").size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(JoinStoredRecords)->Unit(benchmark::kMillisecond);

void Gzip(benchmark::State& state) {
    FetchAnswerWriter writer;
    SeededStorage().ForEachBrick(Code, [&](const BrickValues& b) { writer.Add(b); });
    // Built once ahead of the loop, which leaves only the compression in the timing.
    const std::string json = writer.Finish("01234567");
    std::size_t size = 0;
    for (auto _ : state) {
        size = GzipBody(json, static_cast<int>(state.range(0))).size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(Gzip)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessellon
