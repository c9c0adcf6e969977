// Frame overhead of the engine: many components with an empty Update plus many sequences that
// are waiting; components whose Update does some work; a frame that destroys one object among
// many. Reports the median wall time of one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace tessellon {
namespace {

double Median(const std::vector<double>& v) {
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
}

struct Empty : Component {
    void Update() override {}
};

Sequence WaitLong() {
    co_await WaitSeconds{1e9};
}

void BM_Frame(benchmark::State& state) {
    const int components = static_cast<int>(state.range(0));
    const int sequences = static_cast<int>(state.range(1));
    Scene scene;
    // Ten components an object, as a brick with its connectors has.
    for (int i = 0; i < components / 10; ++i) {
        GameObject* go = scene.CreateGameObject("o");
        for (int c = 0; c < 10; ++c) go->AddComponent<Empty>();
    }
    GameObject* host = scene.CreateGameObject("host");
    auto* owner = host->AddComponent<Empty>();
    for (int i = 0; i < sequences; ++i) owner->StartSequence(WaitLong());
    scene.Frame(1.0f / 72.0f);  // starts
    for (auto _ : state) scene.Frame(1.0f / 72.0f);
    state.counters["components"] = components;
    state.counters["sequences"] = sequences;
}
BENCHMARK(BM_Frame)
    ->Args({100000, 10000})
    ->Args({10000, 1000})
    ->Args({100000, 0})
    ->Args({0, 10000})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", Median);

// Components whose Update does a little work on their own state, of three types taking turns on
// every object, so that no two neighbours in the update order share a type.
template <int Kind>
struct Working : Component {
    uint64_t ticks = Kind;
    void Update() override { ticks = ticks * 3 + 1; }
};

void BM_FrameWorkingUpdates(benchmark::State& state) {
    const int components = static_cast<int>(state.range(0));
    Scene scene;
    for (int i = 0; i < components / 10; ++i) {
        GameObject* go = scene.CreateGameObject("o");
        for (int c = 0; c < 10; ++c) {
            if (c % 3 == 0) go->AddComponent<Working<0>>();
            if (c % 3 == 1) go->AddComponent<Working<1>>();
            if (c % 3 == 2) go->AddComponent<Working<2>>();
        }
    }
    scene.Frame(1.0f / 72.0f);  // starts
    for (auto _ : state) scene.Frame(1.0f / 72.0f);
    state.counters["components"] = components;
}
BENCHMARK(BM_FrameWorkingUpdates)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", Median);

// A frame in which one object of many (a brick with ten components, one of them updating) is
// destroyed and one made, as when a brick is removed and another placed.
void BM_FrameDestroyingOne(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    Scene scene;
    struct Quiet : Component {};
    auto make = [&scene] {
        GameObject* go = scene.CreateGameObject("brick");
        go->AddComponent<Empty>();
        for (int c = 0; c < 9; ++c) go->AddComponent<Quiet>();
        return go;
    };
    std::vector<Handle<GameObject>> all;
    for (int i = 0; i < objects; ++i) all.emplace_back(make());
    scene.Frame(1.0f / 72.0f);  // starts
    size_t next = 0;
    for (auto _ : state) {
        scene.Destroy(all[next].Get());
        all[next] = make();
        next = (next + 1) % all.size();
        scene.Frame(1.0f / 72.0f);
    }
    state.counters["objects"] = objects;
}
BENCHMARK(BM_FrameDestroyingOne)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", Median);

}  // namespace
}  // namespace tessellon

BENCHMARK_MAIN();
