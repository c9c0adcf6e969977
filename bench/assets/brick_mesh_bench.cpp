// How long generating the brick geometry takes: all 65 types at start-up (the catalogue loads
// every complete mesh when it is first used), and single types of different sizes.
#include <benchmark/benchmark.h>

#include "assets/brick_meshes.h"
#include "assets/brick_shape.h"
#include "catalogue/brick_catalogue_table.h"

namespace tessellon {
namespace {

// The count starts again in each iteration, so the counter reports the triangles of one pass over
// the table, however many passes the library runs. A mesh is read straight after it is built, so
// the table may hold only names that BuildCompleteBrickMesh can build.
void BM_AllCompleteMeshes(benchmark::State& state) {
    std::size_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (const BrickCatalogueEntry& entry : BrickCatalogueTable()) {
            auto mesh = BuildCompleteBrickMesh(entry.prefabName);
            triangles += mesh->TriangleCount();
            benchmark::DoNotOptimize(mesh);
        }
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_AllCompleteMeshes)->Unit(benchmark::kMillisecond);

// BENCHMARK_CAPTURE binds the quoted name to prefabName; the identifier before it only labels the
// result, as in BM_ModularModel/brick_1x1.
void BM_ModularModel(benchmark::State& state, const char* prefabName) {
    for (auto _ : state) {
        auto model = BuildModularBrickModel(prefabName);
        benchmark::DoNotOptimize(model);
    }
}
BENCHMARK_CAPTURE(BM_ModularModel, brick_1x1, "1x1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModularModel, brick_2x8, "2x8")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModularModel, corner_slope_4x4, "4x4CornerSlope")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModularModel, arch_1x6, "1x6Arch")->Unit(benchmark::kMicrosecond);

void BM_CachedCompleteMesh(benchmark::State& state) {
    // Asked for once before timing starts, so that a first-use build stays out of the measured
    // loop.
    CompleteBrickMesh("4x2");
    for (auto _ : state) benchmark::DoNotOptimize(CompleteBrickMesh("4x2"));
}
BENCHMARK(BM_CachedCompleteMesh);

void BM_ShapeLookup(benchmark::State& state) {
    // The lookup's result goes through DoNotOptimize, or the compiler could drop the call.
    for (auto _ : state) benchmark::DoNotOptimize(FindBrickShape("1x4Masonry"));
}
BENCHMARK(BM_ShapeLookup);

}  // namespace
}  // namespace tessellon

BENCHMARK_MAIN();
