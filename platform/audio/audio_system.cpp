#include "platform/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

AudioSystem& AudioSystem::Of(Scene& scene) {
    if (auto* system = scene.GetSystem<AudioSystem>()) return *system;
    return scene.AddSystem<AudioSystem>();
}

void AudioSystem::PlayClipAtPoint(const std::shared_ptr<const AudioClip>& clip,
                                  const glm::vec3& position, float volume) {
    if (!clip) {
        Log::Warning("PlayClipAtPoint: no clip to play");
        return;
    }
    if (!_backend) return;
    const float level = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    _backend->PlayOneShot(OneShot{clip, position, level});
}

void AudioSystem::SetListener(const glm::vec3& position, const glm::quat& rotation) {
    if (_backend) _backend->SetListener(position, rotation);
}

void PlayClipAtPoint(const std::shared_ptr<const AudioClip>& clip, const glm::vec3& position,
                     float volume) {
    // Without an audio system there is no back end to hear it: the sound is dropped, and no
    // system is added from wherever this is called.
    Scene* scene = Scene::Current();
    AudioSystem* audio = scene ? scene->GetSystem<AudioSystem>() : nullptr;
    if (audio) audio->PlayClipAtPoint(clip, position, volume);
}

}  // namespace tessellon
