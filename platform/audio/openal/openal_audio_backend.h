#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/audio/audio_backend.h"

namespace tessellon {

// Sound through OpenAL Soft: one-shots, the scene's sources and the voice streams as sources of
// one context, the listener at the player's head. Positions are converted from the engine's
// left-handed frame to OpenAL's right-handed one (z flips); distances fade by OpenAL's clamped
// inverse model with a reference distance of 1 m, which is DistanceGain.
//
// Either the system's default output device (Open) or a loopback device that plays only when
// asked to render (OpenLoopback), which tests listen to sample by sample.
//
// Limits: at most MaxOneShots one-shots at a time (more are dropped, logged once); clips stay
// loaded for the back end's life. Streams stay safe after the back end is gone (the device lives
// until its last stream). Main thread only; OpenAL errors are logged, never thrown.
class OpenALAudioBackend final : public AudioBackend {
public:
    static constexpr int MaxOneShots = 64;

    // Null, with the reason in `error`, when there is no output device (no sound card, or
    // ALSOFT_DRIVERS naming none that works).
    static std::unique_ptr<OpenALAudioBackend> Open(std::string* error = nullptr);
    // A device without hardware that renders 32-bit float stereo at `frequency`.
    static std::unique_ptr<OpenALAudioBackend> OpenLoopback(int frequency = 48000,
                                                            std::string* error = nullptr);
    ~OpenALAudioBackend() override;

    std::string DeviceName() const;

    void PlayOneShot(const OneShot& sound) override;
    void SetListener(const glm::vec3& position, const glm::quat& rotation) override;
    std::unique_ptr<AudioStream> CreateStream(int frequency) override;
    void UpdateSources(std::span<SourceState> sources, float deltaTime) override;
    void EndFrame() override;

    // Loopback devices only: renders the next frames into `stereo` (left, right interleaved;
    // its size is twice the frame count).
    void RenderSamples(std::span<float> stereo);

    struct Device;

private:
    explicit OpenALAudioBackend(std::shared_ptr<Device> device);
    struct State;
    std::shared_ptr<Device> _device;
    std::unique_ptr<State> _state;
};

}  // namespace tessellon
