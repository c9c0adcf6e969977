// The chunked renderer's per-frame pass over a building of placed bricks while the head walks
// through it at 1 m per frame. Each brick is an object with a mesh renderer (registered with a
// render system that has a back end, so switching one costs what it costs in the game) and two
// connectors. Prints the pass time of frames in which no chunk changed its renderers, the time
// of those in which some did (the renderer switching), and the connector queue's backlog.
//
//   chunk_pass_bench [bricks] [frames] [chunk size]      (defaults 100000, 400 and 1 m, the
//                                                        game scene's chunk size)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "rendering/chunked_renderer.h"
#include "snapping/brick_attach.h"
#include "snapping/lego_connector_script.h"

namespace tessellon {
namespace {

using Clock = std::chrono::steady_clock;

class NoBackend final : public RenderBackend {
public:
    void DrawFrame(const RenderFrame&) override {}
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

int Run(int bricks, int frames, float chunkSize) {
    Log::SetConsoleEnabled(false);
    Scene scene;
    RenderSystem& system = RenderSystem::Of(scene);
    system.SetBackend(std::make_unique<NoBackend>());
    auto mesh = std::make_shared<Mesh>();
    mesh->AddTriangle(mesh->AddVertex({0, 0, 0}, {0, 1, 0}, {0, 0}),
                      mesh->AddVertex({0, 0, 1}, {0, 1, 0}, {0, 1}),
                      mesh->AddVertex({1, 0, 0}, {0, 1, 0}, {1, 0}));
    auto material = std::make_shared<Material>("brick");

    GameObject* head = scene.CreateGameObject("Head");
    GameObject* centre = scene.CreateGameObject("Centre");
    auto* chunked = scene.CreateGameObject("ChunkedRenderer")->AddComponent<ChunkedRenderer>();
    chunked->chunkingCenterPointTransform = &centre->transform();
    chunked->playerHeadTransform = &head->transform();
    chunked->chunkSize = chunkSize;
    chunked->RenderDistanceSet(10);

    // A square building, 0.5 m between bricks: 100,000 bricks over 158 m by 158 m.
    const int side = static_cast<int>(std::ceil(std::sqrt(double(bricks))));
    for (int i = 0; i < bricks; ++i) {
        GameObject* brick = scene.CreateGameObject("brick");
        brick->transform().SetPosition({float(i % side) * 0.5f - float(side) * 0.25f, 0.1f,
                                        float(i / side) * 0.5f - float(side) * 0.25f});
        brick->AddComponent<MeshFilter>(mesh);
        ChunkedBrick record;
        record.BrickObject = brick;
        record.BrickRenderer = brick->AddComponent<MeshRenderer>(material);
        auto* attach = brick->AddComponent<BrickAttach>();
        for (int c = 0; c < 2; ++c) {
            GameObject* connector = scene.CreateGameObject("connector", &brick->transform());
            attach->maleConnectors.push_back(connector);
            attach->maleConnectorScripts.push_back(connector->AddComponent<LegoConnectorScript>());
        }
        record.Attach = attach;
        chunked->AddChunkedBrick(record);
    }
    scene.Frame(1.0f / 72.0f);
    // Let the filing tasks drain, without timing them.
    while (chunked->workQueueSize() > 0) scene.Frame(1.0f / 72.0f);

    std::vector<double> quiet, switching;
    std::size_t maxQueue = 0;
    const float start = -float(side) * 0.25f;
    // The walk starts where the head already is: arriving there is a teleport, not a step.
    head->transform().SetPosition({start, 1.6f, 3.0f});
    for (int i = 0; i < 3; ++i) scene.Frame(1.0f / 72.0f);
    for (int f = 0; f < frames; ++f) {
        head->transform().SetPosition({start + float(f), 1.6f, 3.0f});
        std::vector<bool> before;
        before.reserve(chunked->chunks().size());
        for (const auto& chunk : chunked->chunks()) before.push_back(chunk._renderersEnabled);
        const auto t0 = Clock::now();
        chunked->Update();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        std::size_t k = 0;
        bool changed = false;
        for (const auto& chunk : chunked->chunks())
            changed |= before[k++] != chunk._renderersEnabled;
        (changed ? switching : quiet).push_back(us);
        maxQueue = std::max(maxQueue, chunked->workQueueSize());
        system.BuildFrame(scene);
    }
    std::printf(
        "chunk pass: %d bricks in %zu chunks of %.1f m, head moving 1 m per frame for %d "
        "frames\n",
        bricks, chunked->chunks().size(), double(chunkSize), frames);
    std::printf("  frames without renderer switching: %zu, median %.1f us, p99 %.1f us\n",
                quiet.size(), Percentile(quiet, 0.5), Percentile(quiet, 0.99));
    std::printf("  frames with renderer switching:    %zu, median %.1f us, max %.1f us\n",
                switching.size(), Percentile(switching, 0.5),
                switching.empty() ? 0.0 : *std::max_element(switching.begin(), switching.end()));
    std::printf("  largest connector queue: %zu tasks (30 a frame)\n", maxQueue);
    return 0;
}

}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
    const int bricks = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 400;
    const float chunkSize = argc > 3 ? float(std::atof(argv[3])) : 1.0f;
    if (bricks <= 0 || frames <= 0 || !(chunkSize > 0.0f)) {
        std::fprintf(stderr, "usage: chunk_pass_bench [bricks] [frames] [chunk size]\n");
        return 2;
    }
    return tessellon::Run(bricks, frames, chunkSize);
}
