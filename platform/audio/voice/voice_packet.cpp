/*
 * Builds and parses voice packets: a head byte with the format in its high four bits and flags in
 * the low four, a sequence number, then the encoded frame.
 */
#include "platform/audio/voice/voice_packet.h"

#include "platform/audio/voice/voice_format.h"

namespace tessellon {
namespace {

constexpr std::uint8_t TalkStartFlag = 0x01;
constexpr std::uint8_t KnownFlags = TalkStartFlag;

}  // namespace

// The payload needs 1 to MaxVoicePayloadBytes bytes for ParseVoicePacket to accept the result.
std::vector<std::uint8_t> EncodeVoicePacket(std::uint16_t sequence, bool talkStart,
                                            std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(VoicePacketHeaderBytes + payload.size());
    bytes.push_back(
        static_cast<std::uint8_t>((VoicePacketFormat << 4) | (talkStart ? TalkStartFlag : 0)));
    // Low byte first on any platform: 0x1234 is sent as 0x34, 0x12.
    bytes.push_back(static_cast<std::uint8_t>(sequence & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(sequence >> 8));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::optional<VoicePacket> ParseVoicePacket(std::span<const std::uint8_t> bytes) {
    // A bare header without payload is refused too.
    if (bytes.size() <= VoicePacketHeaderBytes ||
        bytes.size() > VoicePacketHeaderBytes + MaxVoicePayloadBytes) {
        return std::nullopt;
    }
    const std::uint8_t head = bytes[0];
    // A flag bit outside KnownFlags rejects the whole packet.
    if ((head >> 4) != VoicePacketFormat || (head & 0x0F & ~KnownFlags) != 0) return std::nullopt;
    VoicePacket packet;
    packet.talkStart = (head & TalkStartFlag) != 0;
    packet.sequence = static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8));
    // A view into `bytes`, which must outlive the packet.
    packet.payload = bytes.subspan(VoicePacketHeaderBytes);
    return packet;
}

}  // namespace tessellon
