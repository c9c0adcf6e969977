// Writing and reading 100,000 brick records, both as one room download (an array in one text)
// and as 100,000 separate room-message texts. Run: build/release/bench/platform/engine/json_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/json.h"

namespace tessellon {
namespace {

// Times the JSON layer on one fixed set of brick records, built on first use and shared by four
// benchmarks. Two treat the whole room as a single text and two use one text per brick, so the gap
// between them shows what separate documents cost. The reading benchmarks make their input with
// ToJson before the timed loop, so they depend on the writer's output. Each run ends by reporting
// the text size of one iteration as throughput.
constexpr int RecordCount = 100000;

// Fields passes each key with a reference to its member, so one list can serve a visitor that
// writes and one that assigns. A member left out of it would not reach the text.
struct BenchBrick {
    std::string uuid;
    int matId = 0;
    int color = 0;
    std::string type;
    glm::vec3 pos{0.0f};
    // glm::quat takes w first, so this is the identity rotation.
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    bool usingNewColor = false;
    int headClientId = 0;
    bool usingHeadStuff = false;

    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("matId", matId);
        v("color", color);
        v("type", type);
        v("pos", pos);
        v("rot", rot);
        v("usingNewColor", usingNewColor);
        v("headClientId", headClientId);
        v("usingHeadStuff", usingHeadStuff);
    }
};

struct BenchRoom {
    std::vector<BenchBrick> bricks;
    std::string ownerShortIdPrefix;

    template <class V>
    void Fields(V& v) {
        v("bricks", bricks);
        v("ownerShortIdPrefix", ownerShortIdPrefix);
    }
};

// The static local is built once, on the first call, and the callers make that call before their
// timed loops, which keeps the building out of the figures. The fixed seed gives the same engine
// sequence on every run.
const BenchRoom& Room() {
    static const BenchRoom room = [] {
        BenchRoom made;
        made.ownerShortIdPrefix = "3f2a9c1d";
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const char* types[] = {"4x2", "2x2", "1x1", "8x2 Plate", "Slope 45 2x2"};
        char uuid[40];
        for (int i = 0; i < RecordCount; ++i) {
            BenchBrick brick;
            // The text is 36 characters plus the terminator, which fits in 40. The masks keep the
            // groups at fixed width once i outgrows them: i = 70000 (0x11170) gives
            // 1170-4170-a170.
            std::snprintf(uuid, sizeof uuid, "%08x-%04x-4%03x-a%03x-%012x",
                          static_cast<unsigned>(random()), i & 0xFFFF, i & 0xFFF, i & 0xFFF,
                          static_cast<unsigned>(random()));
            brick.uuid = uuid;
            // The top byte is always 0xFF, so the stored int is negative, from -16777216 to -1,
            // and its text carries a minus sign.
            brick.color = static_cast<int>(0xFF000000u | (random() & 0xFFFFFFu));
            brick.type = types[i % 5];
            brick.pos = {coordinate(random), coordinate(random) + 20.0f, coordinate(random)};
            brick.rot =
                glm::normalize(glm::quat(unit(random), unit(random), unit(random), unit(random)));
            brick.usingNewColor = true;
            brick.headClientId = -1;
            brick.usingHeadStuff = true;
            made.bricks.push_back(brick);
        }
        return made;
    }();
    return room;
}

// Takes the bytes of one iteration and multiplies by the iteration count itself, so callers must
// not pass a running total.
void Report(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}

void WriteRoomText(benchmark::State& state) {
    const BenchRoom& room = Room();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = ToJson(room);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    Report(state, bytes);
}

void ReadRoomText(benchmark::State& state) {
    const std::string text = ToJson(Room());
    for (auto _ : state) {
        auto result = FromJson<BenchRoom>(text);
        // The count is checked as well, so that a short read cannot pass as a fast one.
        if (!result.Ok() || result->bricks.size() != RecordCount) {
            state.SkipWithError("the room text did not read back");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    Report(state, text.size());
}

void WriteMessageTexts(benchmark::State& state) {
    const BenchRoom& room = Room();
    std::vector<std::string> texts(RecordCount);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset on each pass so that the sum covers one pass over the records.
        bytes = 0;
        for (int i = 0; i < RecordCount; ++i) {
            texts[i] = ToJson(room.bricks[i]);
            bytes += texts[i].size();
        }
        benchmark::DoNotOptimize(texts.data());
    }
    Report(state, bytes);
}

void ReadMessageTexts(benchmark::State& state) {
    std::vector<std::string> texts;
    std::size_t bytes = 0;
    for (const BenchBrick& brick : Room().bricks) {
        texts.push_back(ToJson(brick));
        bytes += texts.back().size();
    }
    std::vector<BenchBrick> bricks(RecordCount);
    for (auto _ : state) {
        for (int i = 0; i < RecordCount; ++i) {
            auto result = FromJson<BenchBrick>(texts[i]);
            if (!result.Ok()) {
                state.SkipWithError("a message text did not read back");
                // A break here would leave only the inner loop, so the function returns.
                return;
            }
            bricks[i] = std::move(result).Value();
        }
        benchmark::DoNotOptimize(bricks.data());
    }
    Report(state, bytes);
}

BENCHMARK(WriteRoomText)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRoomText)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteMessageTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMessageTexts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessellon
