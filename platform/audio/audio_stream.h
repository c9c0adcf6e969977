#pragma once

#include <cstddef>
#include <span>

#include <glm/vec3.hpp>

namespace tessellon {

// A sound that arrives while it plays (a player's voice): mono float samples in -1..1 are
// queued at the end and played in order from a point in the world, fading with distance from
// the listener as one-shots do. When the queue runs dry the stream is silent until more
// arrives, and then plays on.
//
// Made by an AudioBackend and owned by whoever made it. A stream stays safe to use after its
// back end is gone; it then plays nothing. Main thread only.
class AudioStream {
public:
    virtual ~AudioStream() = default;

    // Appends samples at the stream's rate; they play after everything queued before them.
    virtual void Queue(std::span<const float> samples) = 0;
    // Samples queued and not yet played: how long (at the stream's rate) until a sample queued
    // now is heard, apart from the device's own latency.
    virtual std::size_t QueuedSamples() const = 0;
    // Drops everything queued and not yet played.
    virtual void Clear() = 0;

    virtual void SetPosition(const glm::vec3& position) = 0;
    // 0..1 (clamped); 1 at first.
    virtual void SetVolume(float volume) = 0;
};

// A stream that plays nothing: what is queued is dropped at once.
class SilentAudioStream final : public AudioStream {
public:
    void Queue(std::span<const float>) override {}
    std::size_t QueuedSamples() const override { return 0; }
    void Clear() override {}
    void SetPosition(const glm::vec3&) override {}
    void SetVolume(float) override {}
};

}  // namespace tessellon
