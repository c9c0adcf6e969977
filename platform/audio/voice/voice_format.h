#pragma once

#include <cstddef>

namespace tessellon {

// Voice travels as Opus at 48 kHz, one channel, in frames of 20 ms.
constexpr int VoiceSampleRate = 48000;
constexpr std::size_t VoiceFrameSamples = 960;
constexpr double VoiceFrameSeconds = 0.02;
// Speech at this rate (variable) takes some 60 bytes a frame.
constexpr int VoiceBitrate = 24000;
// The largest encoded frame a voice packet may carry; the encoder stays far below it.
constexpr std::size_t MaxVoicePayloadBytes = 400;

}  // namespace tessellon
