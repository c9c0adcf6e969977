/*
 * Runs the game in a desktop window until it is closed, a stop is requested or the frame limit is
 * reached. Each pass feeds window and scripted events to the desktop substitute, updates the
 * overlay, advances the scene by the elapsed time, takes pictures that are due and swaps the
 * buffers. Two helpers serve the loop: an overlay hung under the player's head, and a scene system
 * that turns the menu rays to where the view points. The window comes first and goes last, because
 * the render back end needs its GL context.
 */
#include "app/desktop_game.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/desktop_screenshots.h"
#include "platform/engine/color.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/scene_system.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/input/desktop_substitute.h"
#include "platform/input/input.h"
#include "platform/input/input_script.h"
#include "platform/render/gl/gl_render_backend.h"
#include "platform/render/render_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "platform/window/desktop_window.h"
#include "platform/xr/xr_ray_interactor.h"

namespace tessellon {
namespace {

// The help overlay, the frame-rate counter and each hand's vibration (a spot in its lower
// corner while the game vibrates that controller): a small canvas half a metre before the eyes.
struct Overlay {
    // Handles, because the overlay belongs to the scene: when its objects go, the handles become
    // empty and EnsureUnder builds it again.
    Handle<GameObject> help;
    Handle<Text> frameRate;
    Handle<Image> pulse[2];

    void ShowHaptics(const Input& input) {
        for (Hand hand : {Hand::Left, Hand::Right}) {
            Image* spot = pulse[static_cast<int>(hand)].Get();
            // Nothing to show until the overlay has been built.
            if (!spot) continue;
            const float amplitude = input.GetVibration(hand).amplitude;
            spot->gameObject().SetActive(amplitude > 0);
            // Even a weak vibration stays visible: the opacity starts at 0.4 and an amplitude of
            // 0.5 gives 0.7.
            spot->color = Color(1, 0.5f, 0.1f, 0.4f + 0.6f * amplitude);
        }
    }

    static constexpr float Scale = 0.0006f;  // 1000 units are 0.6 m

    // Called every frame. It returns at once while the overlay exists and tries again next frame
    // while the scene has no rig or head. As a child of the head, the overlay follows the view.
    void EnsureUnder(Scene& scene) {
        if (help && frameRate) return;
        GameObject* rig = scene.Find("VRRig");
        Transform* head = rig ? rig->transform().Find("Head") : nullptr;
        if (!head) return;
        GameObject* root = scene.CreateGameObject("DesktopOverlay", head);
        root->transform().SetLocalPosition({0, 0, 0.5f});
        root->transform().SetLocalScale(glm::vec3(Scale));
        auto* canvas = root->AddComponent<Canvas>();
        canvas->sortingOrder = 100;

        GameObject* panel = scene.CreateGameObject("Help", &root->transform());
        const auto lines = DesktopSubstitute::HelpLines();
        auto* rect = panel->AddComponent<UiRect>();
        rect->width = 1300;
        // Thirty units a line plus two lines of margin: 20 lines give a height of 660.
        rect->height = 30.0f * float(lines.size() + 2);
        panel->AddComponent<Image>()->color = Color(0, 0, 0, 0.9f);
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        GameObject* body = scene.CreateGameObject("HelpText", &panel->transform());
        auto* bodyRect = body->AddComponent<UiRect>();
        bodyRect->width = rect->width - 30;
        bodyRect->height = rect->height - 20;
        auto* bodyText = body->AddComponent<Text>();
        bodyText->fontSize = 24;
        bodyText->SetText(text);
        panel->SetActive(false);
        help = Handle<GameObject>(panel);

        GameObject* counter = scene.CreateGameObject("FrameRate", &root->transform());
        // The top-left corner of the view (90 degrees high, half a metre away).
        counter->transform().SetLocalPosition({-1250, 780, 0});
        auto* counterRect = counter->AddComponent<UiRect>();
        counterRect->width = 400;
        counterRect->height = 50;
        counterRect->pivot = {0, 1};
        frameRate = Handle<Text>(counter->AddComponent<Text>());
        frameRate->fontSize = 36;
        frameRate->color = Color(1, 1, 0.3f, 1);
        counter->SetActive(false);

        for (Hand hand : {Hand::Left, Hand::Right}) {
            GameObject* spot = scene.CreateGameObject(
                hand == Hand::Left ? "LeftHandPulse" : "RightHandPulse", &root->transform());
            spot->transform().SetLocalPosition({hand == Hand::Left ? -1100.0f : 1100.0f, -650, 0});
            auto* spotRect = spot->AddComponent<UiRect>();
            spotRect->width = spotRect->height = 80;
            pulse[static_cast<int>(hand)] = Handle<Image>(spot->AddComponent<Image>());
            spot->SetActive(false);
        }

        // The middle of the view, where the menu pointer points.
        GameObject* crosshair = scene.CreateGameObject("Crosshair", &root->transform());
        auto* dot = crosshair->AddComponent<UiRect>();
        dot->width = dot->height = 6;
        crosshair->AddComponent<Image>()->color = Color(1, 1, 1, 0.8f);
    }
};

// The desktop player points with the view: every frame each shown menu ray is turned from its
// hand towards what the middle of the view meets (the crosshair), so the line runs from the
// hand to where the player looks. A headset turns the rays with the controllers instead.
class DesktopMenuAim final : public SceneSystem {
public:
    static constexpr float FreeDistance = 10.0f;  // where the view meets nothing

    void BeginFrame(Scene& scene) override {
        GameObject* rig = scene.Find("VRRig");
        Transform* head = rig ? rig->transform().Find("Head") : nullptr;
        if (!head) return;
        for (const char* path : {"LeftController/MenuLeftHand", "RightController/MenuRightHand"}) {
            Transform* hand = rig->transform().Find(path);
            if (!hand || !hand->gameObject().activeInHierarchy()) continue;
            auto* ray = hand->gameObject().GetComponent<XRRayInteractor>();
            if (!ray) continue;
            // The cast starts at the eye and not at the hand, so the target is what the crosshair
            // covers wherever the hand is held.
            const glm::vec3 eye = head->position();
            const glm::vec3 gaze = head->forward();
            const auto seen = ray->RaycastFrom(eye, gaze);
            const glm::vec3 target = seen ? seen->point : eye + gaze * FreeDistance;
            const glm::vec3 along = target - hand->position();
            // A hand within 0.0001 of its target (the length is compared squared) has no usable
            // direction, and normalising a zero vector would give NaN, so its rotation is left
            // alone.
            if (glm::dot(along, along) < 1e-8f) continue;
            hand->SetRotation(math::LookRotation(glm::normalize(along), head->up()));
        }
    }
};

}  // namespace

// Returns 0 after a normal end, 1 when the window or the renderer can't be created and 2 when the
// input script can't be loaded. The script is read first, so a bad one ends the run before a
// window appears.
int RunDesktop(Scene& scene, const DesktopRunSettings& settings,
               const volatile std::sig_atomic_t& stopRequested) {
    std::optional<InputScript> script;
    if (!settings.inputScript.empty()) {
        std::string error;
        script = InputScript::Load(settings.inputScript, error);
        if (!script) {
            std::fprintf(stderr, "tessellon: %s\n", error.c_str());
            return 2;
        }
    }
    std::string error;
    DesktopWindow::Settings windowSettings;
    windowSettings.width = settings.width;
    windowSettings.height = settings.height;
    windowSettings.fullscreen = settings.fullscreen;
    auto window = DesktopWindow::Create(windowSettings, error);
    if (!window) {
        std::fprintf(stderr,
                     "tessellon: cannot open the game window: %s; use --console to play without "
                     "one\n",
                     error.c_str());
        return 1;
    }
    auto backend = GlRenderBackend::Create(error);
    if (!backend) {
        std::fprintf(stderr,
                     "tessellon: cannot draw in the game window: %s; use --console to "
                     "play without one\n",
                     error.c_str());
        return 1;
    }
    Log::Info("Game window open on " + window->Renderer());
    // Ownership moves to the render system on the next lines; this pointer stays usable for the
    // loop until the back end is cleared at the end.
    GlRenderBackend* gl = backend.get();
    RenderSystem& render = RenderSystem::Of(scene);
    render.SetBackend(std::move(backend));

    // An input system already in the scene is reused, so the substitute feeds the same one the
    // game reads.
    Input* input = scene.GetSystem<Input>();
    if (!input) input = &scene.AddSystem<Input>();
    DesktopSubstitute& substitute = scene.AddSystem<DesktopSubstitute>(*input);
    // After the substitute, so that the rays follow this frame's view.
    scene.AddSystem<DesktopMenuAim>();
    Overlay overlay;
    {
        DesktopScreenshots screenshots;
        if (!settings.dataFolder.empty())
            screenshots.folder = DesktopScreenshots::Folder(settings.dataFolder);

        RealClock clock;
        double last = clock.Now();
        double counterStart = last;
        int counterFrames = 0;
        for (long frame = 0; !stopRequested && !window->CloseRequested(); ++frame) {
            // A negative limit means no limit; a limit of 0 ends the loop before the first frame.
            if (settings.frames >= 0 && frame >= settings.frames) break;
            std::vector<InputEvent> events = window->PollEvents();
            if (script) {
                // Scripted events follow the window's own of the same frame, and all are handled
                // before the scene advances, so they count in this frame.
                for (const InputEvent& e : script->Take(frame)) events.push_back(e);
            }
            for (const InputEvent& e : events) substitute.HandleEvent(e);
            window->SetPointerCaptured(substitute.pointerCaptured());
            if (substitute.TakeFullscreenRequest()) window->SetFullscreen(!window->fullscreen());

            const int width = window->Width(), height = window->Height();
            // Minimised: no picture to draw into; the game goes on at a gentle pace.
            const bool visible = width > 0 && height > 0;
            // Set every frame because the window's size can change between frames.
            if (visible) gl->SetMainTarget({0, width, height});

            overlay.EnsureUnder(scene);
            if (overlay.help) overlay.help->SetActive(substitute.helpShown());
            if (overlay.frameRate)
                overlay.frameRate->gameObject().SetActive(substitute.frameRateShown());
            // Runs before the scene's frame, so it shows the vibration the previous frame left.
            overlay.ShowHaptics(*input);

            const double now = clock.Now();
            // An exception costs only the rest of that scene frame: it is logged and the loop
            // carries on, with the clock and the counter still advancing.
            try {
                scene.Frame(static_cast<float>(now - last));
            } catch (const std::exception& e) {
                Log::Exception(e.what(), "desktop frame");
            }
            // Takes the time measured before the scene ran, so the cost of this frame is part of
            // the next step.
            last = now;

            ++counterFrames;
            // Averages over at least half a second to keep the figures readable: 30 frames in 0.5
            // s show as 60 fps and 16.7 ms.
            if (now - counterStart >= 0.5) {
                const double fps = counterFrames / (now - counterStart);
                const double ms = 1000.0 * (now - counterStart) / counterFrames;
                if (overlay.frameRate) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.0f fps  %.1f ms", fps, ms);
                    overlay.frameRate->SetText(text);
                }
                counterStart = now;
                counterFrames = 0;
            }

            if (visible) {
                // Pixels are read before the swap, since the back buffer's content is undefined
                // afterwards. A request made while minimised isn't taken here and waits for the
                // next visible frame.
                if (substitute.TakeScreenshotRequest())
                    screenshots.Submit({}, width, height, window->ReadPixels());
                if (frame == settings.screenshotFrame)
                    screenshots.Submit(settings.screenshotPath, width, height,
                                       window->ReadPixels());
                window->SwapBuffers();
            } else {
                // With no swap to wait for, the loop would spin; the pause holds it to 20 frames a
                // second at most.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        screenshots.Flush();
    }
    // The back end's GL objects go while the context is still there.
    render.SetBackend(nullptr);
    return 0;
}

}  // namespace tessellon
