// What the data side of rendering costs per frame and per built mesh: gathering 10,000 brick
// renderers into a frame (the work every back end pays), recording it in the null back end
// (what scene tests pay), and combining plus optimising the parts of real brick types.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "assets/brick_meshes.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/material.h"
#include "platform/render/mesh_combine.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_optimize.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/null_render_backend.h"
#include "platform/render/render_system.h"

namespace tessellon {
namespace {

// A scene of `count` renderers over a few dozen meshes and materials, each with its colour in
// a property block, as a built room would have.
struct BrickScene {
    explicit BrickScene(int count) {
        for (int m = 0; m < 40; ++m) {
            auto mesh = std::make_shared<Mesh>();
            auto a = mesh->AddVertex({0, 0, 0}, {0, 1, 0}, {0, 0});
            auto b = mesh->AddVertex({0, 0, 1}, {0, 1, 0}, {0, 1});
            auto c = mesh->AddVertex({1, 0, 0}, {0, 1, 0}, {1, 0});
            mesh->AddTriangle(a, b, c);
            meshes.push_back(mesh);
            auto material = std::make_shared<Material>("brick");
            material->renderQueue = 5 + m;
            materials.push_back(material);
        }
        for (int i = 0; i < count; ++i) {
            GameObject* go = scene.CreateGameObject("brick");
            go->transform().SetPosition({float(i % 100), float(i / 100), 0.0f});
            go->AddComponent<MeshFilter>(meshes[std::size_t(i) % meshes.size()]);
            auto* renderer =
                go->AddComponent<MeshRenderer>(materials[std::size_t(i) % materials.size()]);
            MaterialPropertyBlock block;
            block.SetColor(ShaderProperty::Color(), Color(float(i % 7) / 7.0f, 0.5f, 0.5f, 1.0f));
            renderer->SetPropertyBlock(block);
        }
    }

    Scene scene;
    std::vector<std::shared_ptr<const Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
};

void BM_BuildFrame(benchmark::State& state) {
    BrickScene bricks(static_cast<int>(state.range(0)));
    RenderSystem& system = RenderSystem::Of(bricks.scene);
    for (auto _ : state) {
        const RenderFrame& frame = system.BuildFrame(bricks.scene);
        benchmark::DoNotOptimize(frame.items.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_NullBackendFrame(benchmark::State& state) {
    BrickScene bricks(static_cast<int>(state.range(0)));
    RenderSystem::Of(bricks.scene).SetBackend(std::make_unique<NullRenderBackend>());
    for (auto _ : state) bricks.scene.Frame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NullBackendFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The parts of one brick type combined into one mesh in the model's frame, merged, and (when
// asked) optimised: what building one placed-brick mesh for the cache costs.
void CombineBrick(benchmark::State& state, const char* prefabName, bool optimize) {
    Log::SetConsoleEnabled(false);
    const auto model = BuildModularBrickModel(prefabName);
    if (!model) {
        state.SkipWithError("no modular model");
        return;
    }
    std::vector<CombineInstance> parts;
    for (const ModularBrickPart& part : model->parts) {
        const glm::mat4 pose = glm::translate(glm::mat4(1.0f), part.localPosition) *
                               glm::mat4_cast(part.localRotation);
        parts.push_back({part.mesh.get(), -1, pose});
    }
    std::size_t before = 0;
    std::size_t after = 0;
    for (auto _ : state) {
        Mesh mesh = CombineMeshes(parts);
        before = mesh.VertexCount();
        if (optimize) OptimizeMesh(mesh);
        after = mesh.VertexCount();
        benchmark::DoNotOptimize(mesh.indices.data());
    }
    state.counters["vertices_in"] = double(before);
    state.counters["vertices_out"] = double(after);
}
BENCHMARK_CAPTURE(CombineBrick, brick_2x4_combine_only, "4x2", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CombineBrick, brick_2x4, "4x2", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CombineBrick, brick_1x1, "1x1", true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CombineBrick, plate_2x8, "2x8Plate", true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessellon
