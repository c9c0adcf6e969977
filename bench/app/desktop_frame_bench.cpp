// The game client in its desktop window at 1280x720 under the software GL of the machine this
// runs on (llvmpipe under xvfb-run): the whole game scene, composed as the program composes it,
// with a room of placed bricks in front of the player's head. Prints the median and the 90th
// percentile of the frame time (the scene's frame, the GL draw and the buffer swap), the part of
// it spent before waiting for the GL (the scene's frame and the draw submission), the draws
// and instances, and how many frames a mouse move takes to reach the head camera.
//
//   xvfb-run -a desktop_frame_bench [bricks] [frames]      (defaults 10000 and 60)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>

#include "app/game_scene.h"
#include "common/brick.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/input/desktop_substitute.h"
#include "platform/input/input.h"
#include "platform/render/gl/gl_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/window/desktop_window.h"
#include "session/session_manager.h"
#include "snapping/brick_attach.h"
#include "world/placed_brick_creator.h"

namespace tessellon {
namespace {

using WallClock = std::chrono::steady_clock;

double Ms(WallClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Walls of 2x4 bricks, 30 long and 20 courses high, one behind the other, ahead of `eye`.
void PlaceRoom(const glm::vec3& eye, int bricks) {
    std::vector<BrickAttach*> attaches;
    for (int i = 0; i < bricks; ++i) {
        const int wall = i / 600, course = (i / 30) % 20, along = i % 30;
        Brick r;
        r.uuid = "bench" + std::to_string(i);
        r.type = "4x2";
        r.pos = {eye.x - 0.48f + float(along) * 0.032f + float(course % 2) * 0.016f,
                 eye.y - 0.5f + float(course) * 0.0096f * 2.0f, eye.z + 1.0f + float(wall) * 0.2f};
        r.rot = {1, 0, 0, 0};
        r.color = -1;
        r.usingNewColor = true;
        r.headClientId = -1;
        r.usingHeadStuff = true;
        GameObject* brick = PlacedBrickCreator::CreateFromBrickObject(r, false);
        if (!brick) {
            std::fprintf(stderr, "could not create brick %d\n", i);
            std::exit(1);
        }
        if (auto* attach = brick->GetComponent<BrickAttach>()) attaches.push_back(attach);
    }
    for (BrickAttach* attach : attaches) {
        attach->RecalculateEnabledConnectors();
        attach->RecalculateRenderedGeometry();
    }
}

}  // namespace
}  // namespace tessellon

int main(int argc, char** argv) {
    using namespace tessellon;
    Log::SetConsoleLevel(LogLevel::Error);
    const int bricks = argc > 1 ? std::max(0, std::atoi(argv[1])) : 10000;
    const int frames = argc > 2 ? std::max(5, std::atoi(argv[2])) : 60;

    std::string error;
    auto window = DesktopWindow::Create({1280, 720, false, "Tessellon bench"}, error);
    if (!window) {
        std::fprintf(stderr, "desktop_frame_bench: %s (run under xvfb-run -a)\n", error.c_str());
        return 1;
    }
    auto backend = GlRenderBackend::Create(error);
    if (!backend) {
        std::fprintf(stderr, "desktop_frame_bench: %s\n", error.c_str());
        return 1;
    }
    GlRenderBackend* gl = backend.get();
    gl->SetMainTarget({0, window->Width(), window->Height()});

    MemoryKeyValueStore store;
    store.SetInt("tutorial_played", 1);
    store.SetString("nickname", "Bench");
    GameContext context;
    context.settingsStore = &store;
    context.hosts.functionsHost = context.hosts.regionHost = context.hosts.websiteHost =
        "http://127.0.0.1:9";
    context.rooms = {"127.0.0.1", 9};
    ManualClock clock;
    Scene scene(&clock);
    PrepareGameResources(scene, context);
    scene.SetComposition([context](Scene& s) { ComposeGameScene(s, context); });
    scene.Compose();
    RenderSystem::Of(scene).SetBackend(std::move(backend));
    auto& substitute = scene.AddSystem<DesktopSubstitute>(*scene.GetSystem<Input>());
    for (int i = 0; i < 3000; ++i) {
        auto* session = scene.FindObjectOfType<SessionManager>(true);
        if (session && session->menuReady()) break;
        clock.Advance(1.0 / 72.0);
        scene.Frame(1.0f / 72.0f);
    }
    // Let the start-up fade end.
    for (int i = 0; i < 300; ++i) {
        clock.Advance(1.0 / 72.0);
        scene.Frame(1.0f / 72.0f);
    }
    Transform* head = scene.Find("VRRig")->transform().Find("Head");
    PlaceRoom(head->position(), bricks);

    // A mouse move reaches the head camera in the frame it is handled in.
    InputEvent capture;
    capture.type = InputEvent::Type::MouseButton;
    capture.button = MouseButton::Left;
    capture.down = true;
    substitute.HandleEvent(capture);
    capture.down = false;
    substitute.HandleEvent(capture);
    const glm::quat before = head->rotation();
    InputEvent move;
    move.type = InputEvent::Type::MouseMove;
    move.delta = {25, 0};
    substitute.HandleEvent(move);
    int delay = 0;
    for (; delay < 5; ++delay) {
        clock.Advance(1.0 / 72.0);
        scene.Frame(1.0f / 72.0f);
        if (std::abs(glm::dot(before, head->rotation())) < 0.99999f) break;
    }
    move.delta = {-25, 0};
    substitute.HandleEvent(move);

    std::vector<double> times, cpu;
    for (int f = 0; f < frames + 5; ++f) {
        glFinish();
        const auto t0 = tessellon::WallClock::now();
        window->PollEvents();
        clock.Advance(1.0 / 72.0);
        scene.Frame(1.0f / 72.0f);
        const auto t1 = tessellon::WallClock::now();
        window->SwapBuffers();
        glFinish();
        if (f >= 5) {
            times.push_back(Ms(tessellon::WallClock::now() - t0));
            cpu.push_back(Ms(t1 - t0));
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    const GlFrameStats& stats = gl->stats();
    std::printf("Desktop client, %d placed bricks, %dx%d, %s\n", bricks, window->Width(),
                window->Height(), window->Renderer().c_str());
    std::printf("  frame time median           %.1f ms (%.0f fps)\n", times[times.size() / 2],
                1000.0 / times[times.size() / 2]);
    std::printf("  frame time 90th percentile  %.1f ms\n", times[times.size() * 9 / 10]);
    std::printf("  of it before the GL waits   %.1f ms median (the scene's frame and submission)\n",
                cpu[cpu.size() / 2]);
    std::printf("  draws / instances           %d / %zu\n", stats.drawCalls, stats.instances);
    std::printf("  mouse move to head camera   %d frames of delay\n", delay);
    RenderSystem::Of(scene).SetBackend(nullptr);
    return 0;
}
