#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/audio/voice/voice_codec.h"
#include "platform/audio/voice/voice_level_meter.h"

namespace tessellon {

class CaptureDevice;

// The local microphone into voice packets: reads what the device captured, cuts it into 20 ms
// frames, measures each (the local speaking volume) and, while transmitting, encodes it and hands
// the packet to `send`. Frames captured while not transmitting are measured and dropped, so
// nothing stale is sent once transmitting resumes; the first packet after a pause is marked as
// the start of a talk spurt. A reader that falls behind (a long frame) keeps the newest
// MaxBacklogFrames frames only.
class VoiceSender {
public:
    using Send = std::function<void(std::span<const std::uint8_t>)>;
    static constexpr std::size_t MaxBacklogFrames = 5;

    struct Stats {
        std::uint64_t frames = 0;   // captured
        std::uint64_t packets = 0;  // sent
        std::uint64_t bytes = 0;    // of the packets sent
        std::uint64_t dropped = 0;  // frames lost to a backlog
    };

    // `device` may be null (no microphone): the volume falls to 0 and nothing is sent.
    // `seconds`: the time since the previous call, for the volume's fall while nothing arrives.
    void Pump(CaptureDevice* device, bool transmit, const Send& send, double seconds);

    float volume() const { return _meter.volume(); }
    const Stats& stats() const { return _stats; }

private:
    VoiceEncoder _encoder;
    VoiceLevelMeter _meter;
    std::vector<float> _pending;
    std::uint16_t _sequence = 0;
    bool _wasTransmitting = false;
    Stats _stats;
};

}  // namespace tessellon
