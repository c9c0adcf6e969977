/*
 * Makes streams that write whatever they are given into a record instead of playing it. Stream and
 * back end share ownership of the record, so it stays readable whichever of them is destroyed
 * first.
 */
#include "platform/audio/null_audio_backend.h"

#include <algorithm>

namespace tessellon {
namespace {

class RecordingStream final : public AudioStream {
public:
    explicit RecordingStream(std::shared_ptr<NullAudioBackend::StreamRecord> record)
        : _record(std::move(record)) {}
    // Only marks the record closed; the samples gathered so far remain.
    ~RecordingStream() override { _record->open = false; }

    void Queue(std::span<const float> samples) override {
        _record->samples.insert(_record->samples.end(), samples.begin(), samples.end());
    }
    std::size_t QueuedSamples() const override { return 0; }
    void Clear() override {}
    void SetPosition(const glm::vec3& position) override { _record->position = position; }
    void SetVolume(float volume) override { _record->volume = std::clamp(volume, 0.0f, 1.0f); }

private:
    std::shared_ptr<NullAudioBackend::StreamRecord> _record;
};

}  // namespace

std::unique_ptr<AudioStream> NullAudioBackend::CreateStream(int frequency) {
    auto record = std::make_shared<StreamRecord>();
    record->frequency = frequency;
    // Listed at creation, so the records stand in the order the streams were made.
    streams.push_back(record);
    return std::make_unique<RecordingStream>(record);
}

}  // namespace tessellon
