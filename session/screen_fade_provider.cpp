/*
 * Runs the screen fades one step per frame, as coroutines that the caller awaits. Each looks up
 * the tagged cube once at its start, then writes the alpha, steps it, sets the volume and yields.
 */
#include "session/screen_fade_provider.h"

#include <algorithm>

#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/mesh_renderer.h"

namespace tessellon {
namespace {

MeshRenderer* LoadingCubeRenderer() {
    Scene* scene = Scene::Current();
    GameObject* cube = scene ? scene->FindWithTag("LoadingCube") : nullptr;
    MeshRenderer* renderer = cube ? cube->GetComponent<MeshRenderer>() : nullptr;
    if (!renderer) Log::Error("ScreenFadeProvider: no \"LoadingCube\" with a renderer");
    return renderer;
}

}  // namespace

Sequence ScreenFadeProvider::Fade(AudioSource* musicSource) {
    // Kept as handles and tested again on each pass, because the objects may go away between
    // frames.
    Handle<AudioSource> music(musicSource);
    Handle<MeshRenderer> cube(LoadingCubeRenderer());
    if (cube) cube->SetEnabled(true);
    const Color color = cube ? cube->material().color() : Color{0, 0, 0, 1};
    float a = 0;
    const float maxVolume = music ? music->volume() : 0.0f;
    do {
        if (cube) cube->material().SetColor(Color{color.r, color.g, color.b, a});
        a += 0.01f * FadeSpeed;
        // The step can pass 1: at FadeSpeed 30, a runs 0.3, 0.6, 0.9, 1.2, and the clamp turns the
        // last -0.2 into silence.
        if (music) music->SetVolume(std::max(0.0f, (1 - a) * maxVolume));
        co_await NextFrame{};
    } while (a < 1);
}

Sequence ScreenFadeProvider::Unfade(AudioSource* musicSource, float maxVolume, bool modifySound) {
    Handle<AudioSource> music(musicSource);
    Handle<MeshRenderer> cube(LoadingCubeRenderer());
    const Color color = cube ? cube->material().color() : Color{0, 0, 0, 1};
    float a = 1;
    do {
        if (cube) cube->material().SetColor(Color{color.r, color.g, color.b, a});
        a -= 0.01f * FadeSpeed;
        if (modifySound && music) music->SetVolume((1 - a) * maxVolume);
        co_await NextFrame{};
    } while (a > 0);
    // The last step can carry a below 0, so the exact target is set here.
    if (modifySound && music) music->SetVolume(maxVolume);
}

}  // namespace tessellon
