#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessellon {

// One 20 ms voice frame as it travels in the room's voice channel:
//   byte 0      0x10 | flags: the high four bits are the format (1), bit 0 marks the first frame
//               after the speaker was silent (the start of a talk spurt); the other bits are 0
//   bytes 1-2   the sequence number, little-endian: one more for every 20 ms the speaker's
//               microphone captured, sent or not, wrapping at 65536
//   bytes 3...  one Opus frame of 20 ms, 1 to MaxVoicePayloadBytes bytes
struct VoicePacket {
    std::uint16_t sequence = 0;
    bool talkStart = false;
    std::span<const std::uint8_t> payload;  // into the parsed bytes
};

constexpr std::uint8_t VoicePacketFormat = 1;
constexpr std::size_t VoicePacketHeaderBytes = 3;

std::vector<std::uint8_t> EncodeVoicePacket(std::uint16_t sequence, bool talkStart,
                                            std::span<const std::uint8_t> payload);
// Null for anything that is not a packet of this format: too short, too long, another format,
// unknown flags, no payload. The payload is not decoded here.
std::optional<VoicePacket> ParseVoicePacket(std::span<const std::uint8_t> bytes);

}  // namespace tessellon
