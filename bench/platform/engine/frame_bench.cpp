// Frame overhead of the engine: many components with an empty Update plus many sequences that
// are waiting. Reports the median wall time of one frame.
#include <benchmark/benchmark.h>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace tessellon {
namespace {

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
    ->ComputeStatistics("median", [](const std::vector<double>& v) {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    });

}  // namespace
}  // namespace tessellon

BENCHMARK_MAIN();
