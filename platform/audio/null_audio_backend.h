#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace tessellon {

// A back end that makes no sound and records what it is asked, for tests and headless runs:
// every one-shot in order, the listener, the sources of the last frame and every sample queued
// on its streams (which play at once: nothing stays queued).
class NullAudioBackend : public AudioBackend {
public:
    struct Played {
        std::string clipName;
        std::shared_ptr<const AudioClip> clip;
        glm::vec3 position{0.0f};
        float volume = 1.0f;
    };
    // What one stream was given; kept after the stream is gone (`open` false).
    struct StreamRecord {
        int frequency = 0;
        std::vector<float> samples;
        glm::vec3 position{0.0f};
        float volume = 1.0f;
        bool open = true;
    };

    void PlayOneShot(const OneShot& sound) override {
        played.push_back({sound.clip ? sound.clip->name : std::string(), sound.clip, sound.position,
                          sound.volume});
    }
    void SetListener(const glm::vec3& position, const glm::quat& rotation) override {
        listenerPosition = position;
        listenerRotation = rotation;
    }
    std::unique_ptr<AudioStream> CreateStream(int frequency) override;
    void UpdateSources(std::span<SourceState> states, float deltaTime) override {
        AdvanceWithoutDevice(states, deltaTime);
        sources.assign(states.begin(), states.end());
    }

    std::vector<Played> played;
    glm::vec3 listenerPosition{0.0f};
    glm::quat listenerRotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::vector<SourceState> sources;
    std::vector<std::shared_ptr<StreamRecord>> streams;
};

}  // namespace tessellon
