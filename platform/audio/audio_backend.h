#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_stream.h"

namespace tessellon {

// A sound played once at a fixed point in the world, fading with distance from the listener.
struct OneShot {
    std::shared_ptr<const AudioClip> clip;
    glm::vec3 position{0.0f};
    float volume = 1.0f;  // 0..1
};

// One AudioSource as the audio system hands it to the back end every frame. The back end
// answers with where it is in the clip and whether a clip that does not loop has ended.
struct SourceState {
    // Stable while the source exists; a source that is no longer in the list is gone.
    std::uint64_t id = 0;
    std::shared_ptr<const AudioClip> clip;
    bool playing = false;  // playing and not paused
    bool paused = false;
    bool loop = false;
    float volume = 1.0f;   // 0..1
    bool spatial = false;  // heard from `position`, fading with distance; else as it is
    glm::vec3 position{0.0f};
    // Grows with every Play(): a new value starts the clip from its beginning.
    std::uint32_t playCount = 0;

    // Written by the back end.
    float time = 0.0f;   // seconds into the clip
    bool ended = false;  // a clip that does not loop has played to its end
};

// Makes sound of what the audio system asks (OpenAL), or records or mixes it without a device
// (the null and PCM-sink back ends). Called on the main thread.
//
// Positions are the engine's (left-handed, y up, metres); distance fades follow one model in
// every back end: full volume up to 1 m, then volume / distance.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void PlayOneShot(const OneShot& sound) = 0;
    // Where the player hears from, once per frame.
    virtual void SetListener(const glm::vec3& /*position*/, const glm::quat& /*rotation*/) {}
    // A stream of mono samples at `frequency` per second; a back end without a device gives a
    // stream that plays nothing.
    virtual std::unique_ptr<AudioStream> CreateStream(int /*frequency*/) {
        return std::make_unique<SilentAudioStream>();
    }
    // Once per frame, after the scene's updates: every enabled source, as it is now. Without a
    // device, a playing source's time advances by the frame's time and a clip that does not
    // loop ends at its length.
    virtual void UpdateSources(std::span<SourceState> sources, float deltaTime) {
        AdvanceWithoutDevice(sources, deltaTime);
    }
    // Once per frame, last: a back end that plays by a clock plays what is due.
    virtual void EndFrame() {}

protected:
    static void AdvanceWithoutDevice(std::span<SourceState> sources, float deltaTime);
};

// The gain of a sound at `distance` metres under the common distance model.
float DistanceGain(float distance);

}  // namespace tessellon
