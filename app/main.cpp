/*
 * Starts the program and picks one of three ways to run it. The backend settings are taken out of
 * the arguments first and the rest goes to the option parser; Run then opens the settings store,
 * composes the scene and enters the desktop run, the console loop or a fixed number of headless
 * frames. A stop signal only sets a flag, which the loops here read between frames and the desktop
 * run receives as an argument. The exit code is 2 for unusable arguments, 1 for an exception out
 * of Run and 0 after a console or headless run.
 */
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/compose_avatars_voice.h"
#include "app/desktop_game.h"
#include "app/game_scene.h"
#include "app/headless_console.h"
#include "app/options.h"
#include "backend/backend_client_settings.h"
#include "backend/user_id.h"
#include "common/release_version.h"
#include "common/user_id_rule.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/storage/sqlite_key_value_store.h"
#include "session/session_manager.h"

namespace {

// A headset refreshes at 72 Hz; headless frames advance game time by the same step.
constexpr float FrameStep = 1.0f / 72.0f;

// A signal handler may portably write little else than a volatile sig_atomic_t, so the handler
// sets this and leaves the shutdown to the loops.
volatile std::sig_atomic_t stopRequested = 0;
void OnStopSignal(int) {
    stopRequested = 1;
}

int Run(const tessellon::Options& options, const tessellon::BackendClientSettings& backend) {
    using namespace tessellon;
    // Comes before the store is opened and the scene composed, so a refused ID ends the program
    // before either exists.
    if (!backend.userId.empty() && !UserId::SetOverride(backend.userId)) {
        std::fprintf(stderr, "tessellon: --user-id must be %s\n", UserIdRule::Text);
        return 2;
    }
    std::filesystem::path storePath;
    if (!options.dataDir.empty())
        storePath = std::filesystem::path(options.dataDir) / "settings.sqlite";
    std::unique_ptr<KeyValueStore> store = OpenUserKeyValueStore(storePath);
    // Written before the scene is composed, so that the setting is already there when the game
    // starts.
    if (options.skipTutorial && store) store->SetInt("tutorial_played", 1);

    GameContext context;
    // A plain pointer: the store is declared before the scene and so outlives it when Run returns.
    context.settingsStore = store.get();
    context.hosts = backend.hosts;
    context.caFile = backend.caFile;
    context.communityLink = backend.communityLink;
    // One address replaces all three hosts, including those the backend settings gave.
    if (!options.backend.empty()) {
        context.hosts.functionsHost = context.hosts.regionHost = context.hosts.websiteHost =
            options.backend;
    }
    if (!options.roomsHost.empty()) {
        context.rooms.host = options.roomsHost;
        context.rooms.port = static_cast<std::uint16_t>(options.roomsPort);
    }

    RealClock clock;
    Scene scene(&clock);
    PrepareGameResources(scene, context);
    InstallAudioDevices(scene, options.UsesOpenAL());
    // The context is captured by value, so each composition through this function, the first one
    // below included, starts from the same settings.
    scene.SetComposition([context](Scene& s) { ComposeGameScene(s, context); });
    scene.Compose();

    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
    if (!options.headless && !options.console) {
        DesktopRunSettings desktop;
        desktop.width = options.windowWidth;
        desktop.height = options.windowHeight;
        desktop.fullscreen = options.fullscreen;
        desktop.frames = options.frames;
        desktop.inputScript = options.inputScript;
        desktop.screenshotFrame = options.screenshotFrame;
        desktop.screenshotPath = options.screenshotPath;
        desktop.dataFolder = options.dataDir;
        return RunDesktop(scene, desktop, stopRequested);
    }
    // Reached with the console option whether or not headless is set as well, so the console takes
    // precedence over the fixed-length run.
    if (options.console) {
        ConsoleCommandRegistry commands;
        AddGameConsoleCommands(commands);
        HeadlessConsole console(scene, std::cout, std::move(commands));
        // Commands wait for the main menu or the tutorial: a first start-up may reload first.
        console.SetReady([&scene] {
            auto* session = scene.FindObjectOfType<SessionManager>(true);
            return session && (session->menuReady() || session->tutorialStarted());
        });
        console.StartReading(std::cin);
        // Real time paces the console's frames, so that time-outs mean seconds.
        double last = clock.Now();
        while (!stopRequested) {
            const double now = clock.Now();
            scene.Frame(static_cast<float>(now - last));
            last = now;
            if (!console.AfterFrame()) break;
            // The time since now covers the scene's frame and the commands. At 13.9 ms a frame, 5
            // ms of work leaves 8.9 ms to sleep; after a longer frame there is no sleep, and the
            // next frame gets the larger time step.
            const double spare = FrameStep - (clock.Now() - now);
            if (spare > 0) std::this_thread::sleep_for(std::chrono::duration<double>(spare));
        }
        // _Exit neither flushes the stdio buffers nor runs destructors, so what is still buffered
        // must go out here.
        std::fflush(stdout);
        std::_Exit(0);  // the reader thread may still sit in a read of standard input
    }
    // A negative count stands for the default of 300, about 4.2 seconds of game time; 0 runs no
    // frame. This loop does not sleep, so it runs as fast as the machine allows.
    const int frames = options.frames >= 0 ? options.frames : 300;
    for (int i = 0; i < frames && !stopRequested; ++i) scene.Frame(FrameStep);
    Log::Info("tessellon ran " + std::to_string(frames) + " frames");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto backend = tessellon::ReadBackendClientSettings(args, tessellon::ProcessEnvironment);
    if (!backend.settings) {
        std::fprintf(stderr, "tessellon: %s\n", backend.error.c_str());
        return 2;
    }
    auto parsed = tessellon::ParseOptions(backend.remaining);
    if (!parsed.options) {
        std::fprintf(stderr, "tessellon: %s\n%s", parsed.error.c_str(),
                     tessellon::UsageText().c_str());
        return 2;
    }
    // Help is looked at before the version, so with both given only the usage text is printed.
    if (parsed.options->help) {
        std::printf("%s", tessellon::UsageText().c_str());
        return 0;
    }
    if (parsed.options->version) {
        std::printf("tessellon %s\n", tessellon::ReleaseVersion::Text);
        return 0;
    }
    try {
        return Run(*parsed.options, *backend.settings);
    } catch (const std::exception& e) {
        tessellon::Log::Exception(e.what(), "main");
        return 1;
    }
}
