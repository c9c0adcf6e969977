#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/game_scene.h"
#include "app/options.h"
#include "app/version.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace {

// A headset refreshes at 72 Hz; headless frames advance game time by the same step.
constexpr float FrameStep = 1.0f / 72.0f;

int Run(const tessellon::Options& options) {
    using namespace tessellon;
    RealClock clock;
    Scene scene(&clock);
    PrepareGameResources(scene);
    scene.SetComposition(ComposeGameScene);
    scene.Compose();
    if (!options.headless) {
        Log::Warning("The desktop window is not available yet; running headless");
    }
    const int frames = options.frames >= 0 ? options.frames : 300;
    for (int i = 0; i < frames; ++i) scene.Frame(FrameStep);
    Log::Info("tessellon ran " + std::to_string(frames) + " frames");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = tessellon::ParseOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "tessellon: %s\n%s", parsed.error.c_str(),
                     tessellon::UsageText().c_str());
        return 2;
    }
    if (parsed.options->help) {
        std::printf("%s", tessellon::UsageText().c_str());
        return 0;
    }
    if (parsed.options->version) {
        std::printf("tessellon %s\n", tessellon::ReleaseVersion);
        return 0;
    }
    try {
        return Run(*parsed.options);
    } catch (const std::exception& e) {
        tessellon::Log::Exception(e.what(), "main");
        return 1;
    }
}
