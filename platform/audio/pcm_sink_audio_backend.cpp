/*
 * Mixes queued streams and one-shots into one mono block per Render call. EndFrame turns clock
 * time into a number of due samples and passes it to Render, which moves every stream and one-shot
 * forward by that amount and appends the block to a running recording. The count of samples played
 * ties the two together: it tells EndFrame what is still owed and gives a recording its start
 * time. A stream's owner and the mixer share its queue, and closing a stream only marks it for the
 * next Render to drop.
 */
#include "platform/audio/pcm_sink_audio_backend.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/engine/log.h"

namespace tessellon {

// What a stream and the sink share, so that either may go first.
struct PcmSinkAudioBackend::Streams {
    // `read` indexes the next sample to play and never passes the end of `queue`; played samples
    // stay in front of it until Queue or Render drops them.
    struct Stream {
        std::vector<float> queue;
        std::size_t read = 0;
        glm::vec3 position{0.0f};
        float volume = 1.0f;
        bool open = true;

        std::size_t Queued() const { return queue.size() - read; }
    };
    std::vector<std::shared_ptr<Stream>> streams;
};

namespace {

class SinkStream final : public AudioStream {
public:
    explicit SinkStream(std::shared_ptr<PcmSinkAudioBackend::Streams::Stream> stream)
        : _stream(std::move(stream)) {}
    ~SinkStream() override { _stream->open = false; }

    void Queue(std::span<const float> samples) override {
        auto& s = *_stream;
        // Played samples are erased only once they fill half the queue, which keeps the moving
        // cheap: with 1000 queued, 400 read moves nothing, 500 read drops those 500.
        if (s.read > 0 && s.read >= s.queue.size() / 2) {
            s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(s.read));
            s.read = 0;
        }
        s.queue.insert(s.queue.end(), samples.begin(), samples.end());
    }
    std::size_t QueuedSamples() const override { return _stream->Queued(); }
    void Clear() override {
        _stream->queue.clear();
        _stream->read = 0;
    }
    void SetPosition(const glm::vec3& position) override { _stream->position = position; }
    void SetVolume(float volume) override {
        // clamp would let NaN through, and one NaN gain would spoil the whole mix.
        _stream->volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    }

private:
    std::shared_ptr<PcmSinkAudioBackend::Streams::Stream> _stream;
};

}  // namespace

PcmSinkAudioBackend::PcmSinkAudioBackend(Clock clock)
    : _clock(std::move(clock)), _streams(std::make_shared<Streams>()) {}

PcmSinkAudioBackend::~PcmSinkAudioBackend() = default;

void PcmSinkAudioBackend::PlayOneShot(const OneShot& sound) {
    if (!sound.clip || sound.clip->samples.empty()) return;
    const float distance = glm::length(sound.position - _listener);
    // The gain is fixed here, so a one-shot ignores later listener movement, while a stream's gain
    // is worked out anew in each Render.
    _oneShots.push_back({sound.clip, 0, sound.volume * DistanceGain(distance)});
}

void PcmSinkAudioBackend::SetListener(const glm::vec3& position, const glm::quat&) {
    _listener = position;
}

std::unique_ptr<AudioStream> PcmSinkAudioBackend::CreateStream(int frequency) {
    if (frequency != Frequency) {
        Log::Error("The sound output plays streams at 48000 Hz only, not " +
                   std::to_string(frequency) + "; this stream stays silent");
        return std::make_unique<SilentAudioStream>();
    }
    auto stream = std::make_shared<Streams::Stream>();
    _streams->streams.push_back(stream);
    return std::make_unique<SinkStream>(stream);
}

void PcmSinkAudioBackend::EndFrame() {
    if (!_clock) return;
    const double now = _clock();
    // The first call only sets time zero and plays nothing.
    if (!_started) {
        _started = true;
        _start = now;
        return;
    }
    // A millionth of a sample of tolerance: clock readings are sums of rounded steps.
    const double due = std::floor((now - _start) * Frequency + 1e-6);
    // Samples rendered by hand count as played too, and a clock that steps back plays nothing
    // until it catches up.
    if (due <= static_cast<double>(_played)) return;
    double count = due - static_cast<double>(_played);
    // After a 5 s stall 240000 samples are due but only 96000 are played. Moving the start 3 s
    // later makes the due count match the played count again, so the next frame owes only its own
    // time.
    const double cap = MaxCatchUpSeconds * Frequency;
    if (count > cap) {
        // The program stalled: the time it lost is not played back afterwards.
        _start += (count - cap) / Frequency;
        count = cap;
    }
    Render(static_cast<std::size_t>(count));
}

void PcmSinkAudioBackend::Render(std::size_t count) {
    if (count == 0) return;
    _mix.assign(count, 0.0f);

    auto& streams = _streams->streams;
    // Whatever a closed stream still had queued is dropped unheard.
    std::erase_if(streams, [](const auto& s) { return !s->open; });
    for (const auto& stream : streams) {
        auto& s = *stream;
        const float gain = s.volume * DistanceGain(glm::length(s.position - _listener));
        // A stream that runs short adds what it has; the rest of the block keeps the zeros from
        // assign.
        const std::size_t n = std::min(count, s.Queued());
        for (std::size_t i = 0; i < n; ++i) _mix[i] += gain * s.queue[s.read + i];
        s.read += n;
        if (s.read == s.queue.size()) {
            s.queue.clear();
            s.read = 0;
        }
    }
    for (Voice& voice : _oneShots) {
        const auto& samples = voice.clip->samples;
        // Only the first channel of a clip is heard: frame 3 of a stereo clip reads sample 6. The
        // floor of 1 prevents a division by zero.
        const std::size_t channels = static_cast<std::size_t>(std::max(voice.clip->channels, 1));
        const std::size_t frames = samples.size() / channels;
        const std::size_t n = std::min(count, frames - voice.offset);
        for (std::size_t i = 0; i < n; ++i) {
            _mix[i] += voice.gain * samples[(voice.offset + i) * channels];
        }
        voice.offset += n;
    }
    // Removing finished voices also covers a clip with fewer samples than channels, which has no
    // whole frame to play.
    std::erase_if(_oneShots, [](const Voice& v) {
        const std::size_t channels = static_cast<std::size_t>(std::max(v.clip->channels, 1));
        return v.offset >= v.clip->samples.size() / channels;
    });

    if (_recording) _recordingSamples.insert(_recordingSamples.end(), _mix.begin(), _mix.end());
    _played += count;
}

void PcmSinkAudioBackend::StartRecording() {
    _recording = true;
    _recordingSamples.clear();
    // The clock time of the next sample: a start of 10.0 with 24000 samples played gives 10.5.
    _recordingStart = _start + static_cast<double>(_played) / Frequency;
    // With no EndFrame yet, time starts here, so the next EndFrame already plays into the
    // recording.
    if (_clock && !_started) {
        _started = true;
        _start = _clock();
        _recordingStart = _start;
    }
}

// Without a running recording the samples come back empty.
PcmSinkAudioBackend::Recording PcmSinkAudioBackend::StopRecording() {
    Recording recording;
    recording.startTime = _clock ? _recordingStart : 0.0;
    recording.samples = std::move(_recordingSamples);
    _recordingSamples.clear();
    _recording = false;
    return recording;
}

}  // namespace tessellon
