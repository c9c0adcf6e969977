#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace tessellon {

// An audio device without hardware, for headless runs and tests that listen ("samples out"): it
// plays the streams and one-shots into one mono mix at 48 kHz, as a sound card would, and keeps
// the mix while recording.
//
// Time: with a clock, every EndFrame plays the samples that fell due since the previous one, so
// output sample i plays at the first EndFrame's time plus i / 48000 exactly and a stream that ran
// dry plays silence meanwhile, like a device. Without a clock nothing plays until Render. A
// clock that jumps ahead by more than MaxCatchUpSeconds is followed by playing that much only.
//
// Gain: a stream's or one-shot's volume times the distance gain from the listener (the common
// model of DistanceGain). Sources are not mixed; their time advances as without a device.
class PcmSinkAudioBackend final : public AudioBackend {
public:
    using Clock = std::function<double()>;
    static constexpr int Frequency = 48000;
    static constexpr double MaxCatchUpSeconds = 2.0;

    explicit PcmSinkAudioBackend(Clock clock = {});
    ~PcmSinkAudioBackend() override;

    void PlayOneShot(const OneShot& sound) override;
    void SetListener(const glm::vec3& position, const glm::quat& rotation) override;
    // Streams at 48 kHz only; any other rate gives a silent stream (logged).
    std::unique_ptr<AudioStream> CreateStream(int frequency) override;
    void EndFrame() override;

    // Plays `count` more samples now.
    void Render(std::size_t count);

    struct Recording {
        // The clock's time at which the first sample played (0 without a clock).
        double startTime = 0.0;
        std::vector<float> samples;
    };
    // Keeps every sample played from now on (a recording already running starts again).
    void StartRecording();
    bool recording() const { return _recording; }
    // The samples played since StartRecording; the recording ends.
    Recording StopRecording();
    // What the running recording holds so far.
    const std::vector<float>& recordedSamples() const { return _recordingSamples; }

    std::uint64_t samplesPlayed() const { return _played; }

    struct Streams;

private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        std::size_t offset = 0;
        float gain = 1.0f;
    };

    Clock _clock;
    std::shared_ptr<Streams> _streams;
    std::vector<Voice> _oneShots;
    glm::vec3 _listener{0.0f};
    bool _started = false;
    double _start = 0.0;
    std::uint64_t _played = 0;
    bool _recording = false;
    double _recordingStart = 0.0;
    std::vector<float> _recordingSamples;
    std::vector<float> _mix;
};

}  // namespace tessellon
