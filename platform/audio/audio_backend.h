#pragma once

#include <memory>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/audio/audio_clip.h"

namespace tessellon {

// A sound played once at a fixed point in the world, fading with distance from the listener.
struct OneShot {
    std::shared_ptr<const AudioClip> clip;
    glm::vec3 position{0.0f};
    float volume = 1.0f;  // 0..1
};

// Makes sound of what the audio system asks (OpenAL), or records it (the null back end).
// Called on the main thread.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void PlayOneShot(const OneShot& sound) = 0;
    // Where the player hears from, once per frame.
    virtual void SetListener(const glm::vec3& /*position*/, const glm::quat& /*rotation*/) {}
};

}  // namespace tessellon
