#pragma once

#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace tessellon {

// A back end that makes no sound and records every one-shot in order, for tests and headless
// runs.
class NullAudioBackend : public AudioBackend {
public:
    struct Played {
        std::string clipName;
        std::shared_ptr<const AudioClip> clip;
        glm::vec3 position{0.0f};
        float volume = 1.0f;
    };

    void PlayOneShot(const OneShot& sound) override {
        played.push_back({sound.clip ? sound.clip->name : std::string(), sound.clip, sound.position,
                          sound.volume});
    }
    void SetListener(const glm::vec3& position, const glm::quat& rotation) override {
        listenerPosition = position;
        listenerRotation = rotation;
    }

    std::vector<Played> played;
    glm::vec3 listenerPosition{0.0f};
    glm::quat listenerRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace tessellon
