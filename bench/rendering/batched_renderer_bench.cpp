// The batched placed-brick renderer's pass over 100,000 placed bricks at unlimited render
// distance: compaction of the frame's removals, one instanced draw per group of 1023 per mesh,
// and the frame built for a back end that takes the instance arrays where they are (as the GL
// back end does, uploading only groups that changed). Counters: draws per frame and the sum of
// ceil(instances / 1023) over the meshes, which must be equal.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_system.h"
#include "rendering/placed_brick_renderer_manager_two.h"

namespace tessellon {
namespace {

using Manager = PlacedBrickRendererManagerTwo;

// Takes the frame and counts what it would draw, without copying the arrays.
class CountingBackend final : public RenderBackend {
public:
    void DrawFrame(const RenderFrame& frame) override {
        draws = frame.instanced.size();
        instances = 0;
        for (const InstancedDraw& draw : frame.instanced) instances += draw.matrices.size();
    }
    std::size_t draws = 0;
    std::size_t instances = 0;
};

std::shared_ptr<const Mesh> Triangle(const std::string& name) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    mesh->AddTriangle(mesh->AddVertex({0, 0, 0}, {0, 1, 0}, {0, 0}),
                      mesh->AddVertex({0, 0, 1}, {0, 1, 0}, {0, 1}),
                      mesh->AddVertex({1, 0, 0}, {0, 1, 0}, {1, 0}));
    return mesh;
}

// 100,000 bricks over 12 body meshes, each with 4 uncovered studs (a built room covers about
// half of the studs), and `removals` bricks swapped out and back every frame.
void BM_BatchedRenderPass(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    const int bricks = static_cast<int>(state.range(0));
    const int removals = static_cast<int>(state.range(1));
    Scene scene;
    auto owned = std::make_unique<CountingBackend>();
    CountingBackend* backend = owned.get();
    RenderSystem& system = RenderSystem::Of(scene);
    system.SetBackend(std::move(owned));
    GameObject* go = scene.CreateGameObject("PlacedBrickRendererManager");
    go->SetTag(std::string(Manager::Tag));
    auto* manager = go->AddComponent<Manager>();
    manager->brickMaterial = std::make_shared<Material>("bricks");
    std::vector<std::shared_ptr<const Mesh>> bodies;
    for (int m = 0; m < 12; ++m) bodies.push_back(Triangle("body" + std::to_string(m)));
    const auto stud = Triangle("stud");
    GameObject* pose = scene.CreateGameObject("pose");
    std::vector<std::size_t> perMesh(bodies.size() + 1, 0);
    for (int i = 0; i < bricks; ++i) {
        pose->transform().SetPosition(
            {float(i % 300) * 0.032f, float(i / 90000), float(i / 300 % 300) * 0.016f});
        const std::size_t m = std::size_t(i) % bodies.size();
        manager->AddBrick(i * 5, pose->transform(), Color::Red(), bodies[m]);
        ++perMesh[m];
        for (int s = 1; s <= 4; ++s)
            manager->AddBrick(i * 5 + s, pose->transform(), Color::Red(), stud);
        perMesh.back() += 4;
    }
    std::size_t expectedDraws = 0;
    for (std::size_t n : perMesh) expectedDraws += (n + 1022) / 1023;

    // Body ids live in a ring: the oldest leave, new ones arrive.
    std::vector<int> live;
    for (int i = 0; i < bricks; ++i) live.push_back(i * 5);
    std::size_t oldest = 0;
    int nextId = bricks * 5;
    for (auto _ : state) {
        for (int r = 0; r < removals; ++r) {
            manager->RemoveBrick(live[oldest]);
            live[oldest] = nextId++;
            manager->AddBrick(live[oldest], pose->transform(), Color::Blue(),
                              bodies[oldest % bodies.size()]);
            oldest = (oldest + 1) % live.size();
        }
        manager->LateUpdate();
        system.Render(scene);
    }
    state.counters["draws"] = double(backend->draws);
    state.counters["expected_draws"] = double(expectedDraws);
    state.counters["instances"] = double(backend->instances);
}
BENCHMARK(BM_BatchedRenderPass)
    ->Args({100000, 0})
    ->Args({100000, 20})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tessellon
