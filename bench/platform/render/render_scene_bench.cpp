// What the data side of rendering costs per frame and per built mesh: building the frame of a
// scene of brick renderers when nothing changed and when some moved (the work every back end
// pays), culling it for one camera, recording it in the null back end (what scene tests pay),
// and combining plus optimising the parts of real brick types.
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
#include "platform/render/frustum.h"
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
            objects.push_back(go);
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
    std::vector<GameObject*> objects;
    std::vector<std::shared_ptr<const Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
};

// Nothing changes between frames: the persistent draw lists are handed over as they are.
void BM_BuildFrame(benchmark::State& state) {
    BrickScene bricks(static_cast<int>(state.range(0)));
    RenderSystem& system = RenderSystem::Of(bricks.scene);
    system.BuildFrame(bricks.scene);
    for (auto _ : state) {
        const RenderFrame& frame = system.BuildFrame(bricks.scene);
        benchmark::DoNotOptimize(frame.batches.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildFrame)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The frame built and culled for one camera that sees about a quarter of the scene.
void BM_BuildAndCullFrame(benchmark::State& state) {
    BrickScene bricks(static_cast<int>(state.range(0)));
    RenderSystem& system = RenderSystem::Of(bricks.scene);
    const glm::mat4 view =
        glm::lookAtLH(glm::vec3(50, 250, -60), glm::vec3(50, 250, 0), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.01f, 1000.0f);
    const Frustum frustum = Frustum::FromViewProjection(projection * view);
    VisibleSet visible;
    system.BuildFrame(bricks.scene);
    std::size_t seen = 0;
    for (auto _ : state) {
        const RenderFrame& frame = system.BuildFrame(bricks.scene);
        CullBatches(frame.batches, frustum, visible);
        seen = visible.indices.size();
        benchmark::DoNotOptimize(visible.indices.data());
    }
    state.counters["visible"] = double(seen);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildAndCullFrame)->Arg(50000)->Unit(benchmark::kMicrosecond);

// `range(1)` renderers move every frame (held bricks, hands, avatars).
void BM_BuildFrameWithMoves(benchmark::State& state) {
    BrickScene bricks(static_cast<int>(state.range(0)));
    RenderSystem& system = RenderSystem::Of(bricks.scene);
    system.BuildFrame(bricks.scene);
    std::vector<GameObject*> moving;
    for (int i = 0; i < state.range(1); ++i) {
        moving.push_back(bricks.objects[std::size_t(i) * 97 % bricks.objects.size()]);
    }
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        for (GameObject* go : moving) go->transform().SetPosition({t, 0.0f, 0.0f});
        const RenderFrame& frame = system.BuildFrame(bricks.scene);
        benchmark::DoNotOptimize(frame.batches.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_BuildFrameWithMoves)->Args({50000, 100})->Unit(benchmark::kMicrosecond);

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
