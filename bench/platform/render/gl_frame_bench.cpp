// Frames of a large building drawn by the GL back end into an off-screen 1280x720 target, with
// the software GL of the machine this runs on (llvmpipe under xvfb-run). Two ways of drawing
// the placed bricks: the batched renderer (hollow bodies and studs as instances, one draw per
// group of 1023 per mesh) and the bricks' own renderers (gathered into batches by the render
// system and drawn instanced per view). Prints, per way: the CPU time of the render pass
// (building the frame, culling, instance upload and GL submission, without waiting for the
// GPU), the whole frame time including the rasterisation (glFinish), the draws and instances.
//
//   xvfb-run -a gl_frame_bench [bricks] [frames]      (defaults 100000 and 20)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>

#include "assets/brick_dimensions.h"
#include "assets/brick_meshes.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/camera.h"
#include "platform/render/gl/gl_context.h"
#include "platform/render/gl/gl_framebuffer.h"
#include "platform/render/gl/gl_render_backend.h"
#include "platform/render/mesh_combine.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_system.h"
#include "rendering/placed_brick_renderer_manager_two.h"

namespace tessellon {
namespace {

using Clock = std::chrono::steady_clock;
// The off-screen framebuffer and the main target given to each back end both take this size, so
// the two stay equal when it is changed here.
constexpr int Width = 1280;
constexpr int Height = 720;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes its own copy, so sorting leaves the caller's samples in frame order. With an even count it
// returns the upper of the two middle values: 20 frames give index 10, the eleventh smallest. No
// samples give 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The batched run puts brick i on body i modulo the body count, so bodies must not be empty; Run
// checks that and the stud before drawing anything.
struct Meshes {
    std::vector<std::shared_ptr<const Mesh>> bodies;
    std::shared_ptr<const Mesh> stud;
};

// Hollow bodies of a few types and the stud, as the batched renderer draws them.
Meshes LoadMeshes() {
    Meshes meshes;
    for (const char* type : {"4x2", "2x2", "1x2", "1x4", "2x3", "1x1"}) {
        const auto model = BuildModularBrickModel(type);
        // A type without a model is skipped, so there may be fewer bodies than names in the list.
        if (!model) continue;
        std::vector<CombineInstance> parts;
        for (const ModularBrickPart* part : model->Group(BodyGroup)) {
            // The rotation applies first and the translation second, which places the part in the
            // model's frame.
            const glm::mat4 pose = glm::translate(glm::mat4(1.0f), part->localPosition) *
                                   glm::mat4_cast(part->localRotation);
            // The list holds raw mesh pointers, so model has to stay alive until CombineMeshes has
            // returned.
            parts.push_back({part->mesh.get(), -1, pose});
        }
        auto body = std::make_shared<Mesh>(CombineMeshes(parts));
        body->name = type;
        meshes.bodies.push_back(std::move(body));
        // The first type that has studs supplies the one stud mesh; later types leave it alone.
        if (!meshes.stud && !model->Group(StudsGroup).empty()) {
            meshes.stud = model->Group(StudsGroup)[0]->mesh;
        }
    }
    return meshes;
}

// Fills a layer row by row along x, then z, then starts the next layer up. With side 74, brick
// 6000 is column 6, row 81 % 74 = 7, layer 6000 / 5476 = 1, so it lands at about (-3.72, 0.07,
// 1.34). The x range is centred on the head, while z starts half a unit ahead of the origin.
glm::vec3 BrickPosition(int i, int side) {
    return {float(i % side) * 0.12f - float(side) * 0.06f, float(i / (side * side)) * 0.07f,
            float(i / side % side) * 0.12f + 0.5f};
}

// Measure fills this by position, so the field order must match its return statement. The times
// are medians in milliseconds; the other figures are read once, after the last frame.
struct Figures {
    double cpu = 0, frame = 0;
    int draws = 0;
    std::size_t instances = 0;
    std::size_t uploaded = 0;
    int kept = 0;
};

// Runs pass and then the render system for two warm-up frames plus the requested number. It needs
// a current GL context and a scene whose back end is the one passed in, since the counts come from
// there.
template <class Pass>
Figures Measure(Scene& scene, GlRenderBackend& backend, int frames, Pass&& pass) {
    std::vector<double> cpu, whole;
    for (int f = 0; f < frames + 2; ++f) {
        // Waits for GL work still pending, so that none of it is charged to the frame about to be
        // timed.
        glFinish();
        const auto t0 = Clock::now();
        pass();
        RenderSystem::Of(scene).Render(scene);
        // Taken before the second glFinish, so the CPU figure leaves out the wait for
        // rasterisation; t2 includes it.
        const auto t1 = Clock::now();
        glFinish();
        const auto t2 = Clock::now();
        if (f >= 2) {  // the first frames upload the meshes and the kept instance arrays
            cpu.push_back(Ms(t1 - t0));
            whole.push_back(Ms(t2 - t0));
        }
    }
    const GlFrameStats& stats = backend.stats();
    return {Median(cpu),     Median(whole),       stats.drawCalls,
            stats.instances, stats.uploadedBytes, stats.keptUploads};
}

// The batched renderer: bodies and 4 studs per brick.
bool Batched(const Meshes& meshes, int bricks, int side, int frames, GlFramebuffer& framebuffer,
             const char* what) {
    Scene scene;
    std::string error;
    auto owned = GlRenderBackend::Create(error);
    if (!owned) {
        std::fprintf(stderr, "gl_frame_bench: %s\n", error.c_str());
        return false;
    }
    {
        // The reference is taken before the pointer is moved into the render system, because owned
        // is null afterwards and Measure still needs the back end's statistics.
        GlRenderBackend& backend = *owned;
        backend.SetMainTarget({framebuffer.Id(), Width, Height});
        RenderSystem& system = RenderSystem::Of(scene);
        system.SetBackend(std::move(owned));
        system.quality().msaaSamples = 1;
        GameObject* head = scene.CreateGameObject("Head");
        head->transform().SetPosition({0, 3.0f, -2.0f});
        // Looks forward and about 31 degrees down from above the front of the building. The
        // direction is normalised because quatLookAtLH expects a unit vector.
        head->transform().SetRotation(
            glm::quatLookAtLH(glm::normalize(glm::vec3(0, -0.6f, 1)), glm::vec3(0, 1, 0)));
        head->AddComponent<Camera>()->farClipPlane = 200.0f;
        auto* manager = scene.CreateGameObject("PlacedBrickRendererManager")
                            ->AddComponent<PlacedBrickRendererManagerTwo>();
        manager->brickMaterial = std::make_shared<Material>("Brick", "Brick");
        // One object is moved and reused as the pose for each AddBrick call, so the bricks add no
        // scene objects of their own.
        GameObject* pose = scene.CreateGameObject("pose");
        // One count per body mesh, plus a last slot for the studs, which all share one mesh.
        std::vector<std::size_t> perMesh(meshes.bodies.size() + 1, 0);
        for (int i = 0; i < bricks; ++i) {
            pose->transform().SetPosition(BrickPosition(i, side));
            const std::size_t m = std::size_t(i) % meshes.bodies.size();
            // Each brick owns five consecutive ids, the body first and then its four studs: brick
            // 2 uses 10 to 14, so ids never collide.
            manager->AddBrick(i * 5, pose->transform(), Color(0.7f, 0.1f, 0.1f, 1),
                              meshes.bodies[m]);
            ++perMesh[m];
            for (int s = 1; s <= 4; ++s) {
                pose->transform().SetPosition(BrickPosition(i, side) +
                                              glm::vec3(0.01f * float(s), 0.03f, 0));
                manager->AddBrick(i * 5 + s, pose->transform(), Color(0.7f, 0.1f, 0.1f, 1),
                                  meshes.stud);
            }
            perMesh.back() += 4;
        }
        std::size_t expected = 0;
        // Adding 1022 rounds the division up. With six bodies, 100000 bricks put 16666 or 16667 on
        // each, 17 groups apiece, and the 400000 studs make 392, so 494 draws are expected.
        for (std::size_t n : perMesh) expected += (n + 1022) / 1023;
        // Measure calls Render directly and runs no scene frame, so the manager's LateUpdate is
        // called by hand and its time counts as CPU time.
        const Figures f = Measure(scene, backend, frames, [&] { manager->LateUpdate(); });
        std::printf(
            "  %s: render pass CPU %.2f ms, frame %.1f ms, %d draws (sum of "
            "ceil(n/1023) per mesh: %zu), %zu instances, %zu bytes uploaded, %d kept "
            "uploads\n",
            what, f.cpu, f.frame, f.draws, expected, f.instances, f.uploaded, f.kept);
        system.SetBackend(nullptr);
    }
    return true;
}

int Run(int bricks, int frames) {
    Log::SetConsoleEnabled(false);
    std::string error;
    auto context = GlContext::Create(error);
    if (!context) {
        std::fprintf(stderr, "gl_frame_bench: %s\n", error.c_str());
        return 1;
    }
    // Comes after the context, since GL objects can only be made while one is current.
    auto framebuffer = GlFramebuffer::Create(Width, Height, 1, error);
    const Meshes meshes = LoadMeshes();
    if (!framebuffer || meshes.bodies.empty() || !meshes.stud) {
        std::fprintf(stderr, "gl_frame_bench: %s\n",
                     error.empty() ? "no brick meshes" : error.c_str());
        return 1;
    }
    // Four times the count under the cube root makes the building about a quarter as many layers
    // high as it is wide: 100000 bricks give side 74 and 19 layers.
    const int side = int(std::ceil(std::cbrt(double(bricks) * 4.0)));
    std::printf("gl frame: %d bricks, %dx%d, %s\n", bricks, Width, Height,
                context->Renderer().c_str());

    if (!Batched(meshes, bricks, side, frames, *framebuffer, "batched renderer")) return 1;
    // The same with one-triangle meshes: what is left is the cost of building the frame,
    // uploading and submitting, not the software rasteriser's.
    Meshes tiny;
    auto triangle = std::make_shared<Mesh>();
    // The order in which the three AddVertex calls run is unspecified, but each passes its own
    // index to its own corner, so the winding stays the same.
    triangle->AddTriangle(triangle->AddVertex({0, 0, 0}, {0, 1, 0}, {0, 0}),
                          triangle->AddVertex({0, 0, 0.001f}, {0, 1, 0}, {0, 1}),
                          triangle->AddVertex({0.001f, 0, 0}, {0, 1, 0}, {1, 0}));
    // Each body gets its own mesh object, as many as in the real run, so the bricks split into the
    // same groups and the draw counts can be compared.
    for (std::size_t m = 0; m < meshes.bodies.size(); ++m) {
        auto copy = std::make_shared<Mesh>(*triangle);
        copy->name = "triangle" + std::to_string(m);
        tiny.bodies.push_back(std::move(copy));
    }
    tiny.stud = triangle;
    if (!Batched(tiny, bricks, side, frames, *framebuffer, "batched, 1-triangle meshes")) return 1;
    // The bricks' own renderers.
    {
        Scene scene;
        auto owned = GlRenderBackend::Create(error);
        GlRenderBackend& backend = *owned;
        backend.SetMainTarget({framebuffer->Id(), Width, Height});
        RenderSystem& system = RenderSystem::Of(scene);
        system.SetBackend(std::move(owned));
        system.quality().msaaSamples = 1;
        GameObject* head = scene.CreateGameObject("Head");
        head->transform().SetPosition({0, 3.0f, -2.0f});
        head->transform().SetRotation(
            glm::quatLookAtLH(glm::normalize(glm::vec3(0, -0.6f, 1)), glm::vec3(0, 1, 0)));
        head->AddComponent<Camera>()->farClipPlane = 200.0f;
        auto material = std::make_shared<Material>("Brick", "Brick");
        // Only bodies are made here, without the four studs per brick of the batched runs, so the
        // instance counts of the two ways are not like for like.
        for (int i = 0; i < bricks; ++i) {
            GameObject* go = scene.CreateGameObject("brick");
            go->transform().SetPosition(BrickPosition(i, side));
            go->transform().SetLocalScale(glm::vec3(brick::ModelScale));
            go->AddComponent<MeshFilter>(meshes.bodies[std::size_t(i) % meshes.bodies.size()]);
            auto* renderer = go->AddComponent<MeshRenderer>(material);
            MaterialPropertyBlock block;
            block.SetColor("_Color", Color(0.1f, 0.3f, 0.8f, 1));
            renderer->SetPropertyBlock(block);
        }
        // The pass is empty because these renderers need no call before Render, which gathers them
        // itself.
        const Figures f = Measure(scene, backend, frames, [] {});
        std::printf(
            "  own renderers:    render pass CPU %.2f ms, frame %.1f ms, %d draws, %zu "
            "instances in view\n",
            f.cpu, f.frame, f.draws, f.instances);
        system.SetBackend(nullptr);
    }
    return 0;
}

}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
    const int bricks = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 20;
    // atoi gives 0 for text that is not a number, so such arguments end up here too. Exit code 2
    // means bad usage, while Run returns 1 when setup fails.
    if (bricks <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: gl_frame_bench [bricks] [frames]\n");
        return 2;
    }
    return tessellon::Run(bricks, frames);
}
