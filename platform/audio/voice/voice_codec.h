#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/audio/voice/voice_format.h"

namespace tessellon {

// Speech into Opus frames: 20 ms of mono 48 kHz floats at a time, tuned for voice, variable
// rate around VoiceBitrate. Not thread-safe; one per sender.
class VoiceEncoder {
public:
    VoiceEncoder();
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;

    // False when the codec could not be set up (logged once); Encode then gives nothing.
    bool ok() const { return _state != nullptr; }
    // Encodes exactly VoiceFrameSamples samples into `out`; the byte count, or 0 on failure.
    std::size_t Encode(std::span<const float> frame, std::span<std::uint8_t> out);

private:
    struct State;
    std::unique_ptr<State> _state;
};

// Opus frames back into speech. A frame that fails to decode, or that is not one 20 ms frame, is
// refused (false) and leaves `out` untouched; Conceal makes up a frame for one that was lost,
// carrying on from the frames before it at no more than their level, so a gap does not click
// (a long run of them does not fall silent by itself: the receiver fades it). Not thread-safe;
// one per speaker.
class VoiceDecoder {
public:
    VoiceDecoder();
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    bool ok() const { return _state != nullptr; }
    // `out` takes VoiceFrameSamples samples.
    bool Decode(std::span<const std::uint8_t> packet, std::span<float> out);
    void Conceal(std::span<float> out);
    // Forgets the previous frames (a new speaker, a new start).
    void Reset();

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace tessellon
