#pragma once

#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/audio/audio_backend.h"
#include "platform/engine/scene_system.h"

namespace tessellon {

class Scene;

// The scene's audio service: plays clips through its back end. Without a back end sounds are
// dropped silently (a headless run). Kept across scene reloads.
class AudioSystem : public SceneSystem {
public:
    // The scene's audio system, added on first use. Add it while composing the scene, not from
    // inside a scene system's frame hook.
    static AudioSystem& Of(Scene& scene);

    void SetBackend(std::unique_ptr<AudioBackend> backend) { _backend = std::move(backend); }
    AudioBackend* backend() const { return _backend.get(); }

    // Plays the clip once at a world point and forgets it. A null clip plays nothing (logged as a
    // warning); the volume is clamped to 0..1.
    void PlayClipAtPoint(const std::shared_ptr<const AudioClip>& clip, const glm::vec3& position,
                         float volume = 1.0f);

    void SetListener(const glm::vec3& position, const glm::quat& rotation);

private:
    std::unique_ptr<AudioBackend> _backend;
};

// The current scene's AudioSystem::PlayClipAtPoint; nothing without a current scene or without
// an audio system in it. Safe to call from anywhere on the main thread.
void PlayClipAtPoint(const std::shared_ptr<const AudioClip>& clip, const glm::vec3& position,
                     float volume = 1.0f);

}  // namespace tessellon
