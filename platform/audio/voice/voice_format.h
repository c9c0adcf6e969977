#pragma once

#include <cstddef>

namespace tessellon {

// Voice travels as Opus at 48 kHz, one channel, in frames of 20 ms.
constexpr int VoiceSampleRate = 48000;
constexpr std::size_t VoiceFrameSamples = 960;
constexpr double VoiceFrameSeconds = 0.02;
// The encoder's target rate (variable): speech takes some 45 bytes a frame, so that a speaker
// stays under 40 kbit/s on the wire with every header of the way (voice packet, room message,
// transport, UDP and IP: about 45 bytes a packet, 50 packets a second).
constexpr int VoiceBitrate = 18000;
// The largest encoded frame a voice packet may carry; the encoder stays far below it.
constexpr std::size_t MaxVoicePayloadBytes = 400;

}  // namespace tessellon
