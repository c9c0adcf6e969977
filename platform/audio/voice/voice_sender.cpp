/*
 * Turns captured microphone samples into numbered voice packets. Each Pump reads the device, skips
 * excess backlog, then measures, numbers and, while transmitting, encodes the frames that remain.
 * Whole frames are used up whether sent or not, and a shorter tail stays in _pending for the next
 * call.
 */
#include "platform/audio/voice/voice_sender.h"

#include <array>

#include "platform/audio/capture_device.h"
#include "platform/audio/voice/voice_packet.h"

namespace tessellon {

void VoiceSender::Pump(CaptureDevice* device, bool transmit, const Send& send, double seconds) {
    if (device == nullptr || !device->started()) {
        // Leftover samples go, so that old sound is not joined to the first frame after a restart.
        _pending.clear();
        _wasTransmitting = false;
        _meter.Decay(seconds);
        return;
    }
    device->Read(_pending);
    const std::size_t frames = _pending.size() / VoiceFrameSamples;
    std::size_t first = 0;
    if (frames > MaxBacklogFrames) {
        // With 8 frames waiting, the oldest 3 are skipped and the sequence still moves on by 3.
        first = frames - MaxBacklogFrames;
        _stats.dropped += first;
        _stats.frames += first;
        _sequence = static_cast<std::uint16_t>(_sequence + first);
        _wasTransmitting = false;
    }
    if (frames == 0) _meter.Decay(seconds);
    std::array<std::uint8_t, MaxVoicePayloadBytes> encoded{};
    for (std::size_t f = first; f < frames; ++f) {
        const std::span<const float> frame(_pending.data() + f * VoiceFrameSamples,
                                           VoiceFrameSamples);
        _meter.Measure(frame, VoiceFrameSeconds);
        ++_stats.frames;
        bool sent = false;
        if (transmit) {
            const std::size_t bytes = _encoder.Encode(frame, encoded);
            if (bytes > 0) {
                const auto packet = EncodeVoicePacket(_sequence, !_wasTransmitting,
                                                      std::span(encoded.data(), bytes));
                if (send) send(packet);
                ++_stats.packets;
                _stats.bytes += packet.size();
                sent = true;
            }
        }
        // A frame that encodes to nothing counts as a pause, so the next packet is marked as a
        // talk start.
        _wasTransmitting = sent;
        _sequence = static_cast<std::uint16_t>(_sequence + 1);
    }
    _pending.erase(_pending.begin(),
                   _pending.begin() + static_cast<std::ptrdiff_t>(frames * VoiceFrameSamples));
}

}  // namespace tessellon
