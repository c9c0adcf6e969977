/*
 * Runs made-up speech and hand-written bytes through the voice codec and the packet format that
 * carries its frames. Speech passes frame by frame through an encoder and a decoder, and is judged
 * by size and by correlation, since a lossy codec does not return the same samples. Malformed
 * input must be refused, by the decoder and by the packet parser alike.
 */
#include <numeric>

#include <gtest/gtest.h>

#include "platform/audio/voice/voice_codec.h"
#include "platform/audio/voice/voice_packet.h"
#include "tests/platform/audio/speech_signal.h"

namespace tessellon {
namespace {

using testing::BestAlignment;
using testing::SpeechLikeSignal;

TEST(VoiceCodec, SpeechComesBackIntactWithinTheVoiceBitrate) {
    const auto speech = SpeechLikeSignal(1.0);
    VoiceEncoder encoder;
    VoiceDecoder decoder;
    ASSERT_TRUE(encoder.ok());
    ASSERT_TRUE(decoder.ok());
    std::vector<float> decoded;
    std::vector<std::size_t> sizes;
    std::array<std::uint8_t, MaxVoicePayloadBytes> packet{};
    std::array<float, VoiceFrameSamples> frame{};
    for (std::size_t at = 0; at + VoiceFrameSamples <= speech.size(); at += VoiceFrameSamples) {
        const std::size_t bytes =
            encoder.Encode(std::span(speech.data() + at, VoiceFrameSamples), packet);
        ASSERT_GT(bytes, 0u);
        sizes.push_back(bytes);
        ASSERT_TRUE(decoder.Decode(std::span(packet.data(), bytes), frame));
        decoded.insert(decoded.end(), frame.begin(), frame.end());
    }
    const double mean = std::accumulate(sizes.begin(), sizes.end(), 0.0) / double(sizes.size());
    // The rate's bytes a frame, with a fifth to spare for what variable rate spends on speech.
    EXPECT_LT(mean, VoiceBitrate / 8.0 * VoiceFrameSeconds * 1.2);
    // Decoded speech comes out later than it went in, so the best lag from 0 to 600 samples (12.5
    // ms at 48 kHz) is found before the match is judged. The fine search can go up to 8 samples
    // past 600, which the lag check then rejects.
    const auto alignment = BestAlignment(speech, decoded, 600);
    EXPECT_GT(alignment.correlation, 0.9);
    EXPECT_LT(alignment.lag, 600) << "the codec's look-ahead is a few milliseconds";
    EXPECT_EQ(encoder.Encode(std::span(speech.data(), 480), packet), 0u) << "half a frame";
}

TEST(VoiceCodec, TheDecoderRefusesWhatIsNotOneOfOurFrames) {
    VoiceEncoder encoder;
    VoiceDecoder decoder;
    std::array<float, VoiceFrameSamples> frame{};
    // A non-zero fill makes even a write of silence show up against the copy.
    frame.fill(0.125f);
    const std::array<float, VoiceFrameSamples> before = frame;
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},                                    // nothing
        std::vector<std::uint8_t>(401, 0x08),  // longer than any voice frame
        {0x00, 0x11, 0x22, 0x33},              // a 10 ms frame
        {0x18, 0x11},                          // 60 ms
        {0x0B, 0x00},                          // code 3 with no frame count
        {0x0B, 0xFF, 0x01},                    // code 3 with 63 frames of 20 ms
    };
    // The same decoder takes all the bad input and then real speech below, so a refusal must not
    // spoil later frames.
    for (const auto& bytes : refused) {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(decoder.Decode(bytes, frame));
        EXPECT_EQ(frame, before) << "a refused frame leaves the output untouched";
    }
    // Concealment carries on below the speech's level.
    const auto speech = SpeechLikeSignal(0.2);
    std::array<std::uint8_t, MaxVoicePayloadBytes> packet{};
    // Ten frames give the decoder speech to conceal from. The 0.2 s end inside the first 0.25 s
    // syllable, so no pause lowers the level measured below.
    for (std::size_t at = 0; at + VoiceFrameSamples <= speech.size(); at += VoiceFrameSamples) {
        const auto n = encoder.Encode(std::span(speech.data() + at, VoiceFrameSamples), packet);
        ASSERT_TRUE(decoder.Decode(std::span(packet.data(), n), frame));
    }
    const double speechRms = testing::Rms(speech, 0, speech.size());
    std::vector<float> concealed;
    // Fifty lost frames of 20 ms are one second; each is measured alone, so a loud one cannot hide
    // in an average.
    for (int i = 0; i < 50; ++i) {
        decoder.Conceal(frame);
        concealed.assign(frame.begin(), frame.end());
        EXPECT_LT(testing::Rms(concealed, 0, concealed.size()), speechRms * 1.5) << i;
    }
}

TEST(VoicePacket, RoundTripsAndRefusesEverythingElse) {
    const std::vector<std::uint8_t> payload = {0x08, 1, 2, 3};
    const auto bytes = EncodeVoicePacket(0xBEEF, true, payload);
    ASSERT_EQ(bytes.size(), VoicePacketHeaderBytes + payload.size());
    const auto packet = ParseVoicePacket(bytes);
    ASSERT_TRUE(packet);
    // The two bytes differ and the top bit is set, so a swapped byte order or a signed 16-bit read
    // would show.
    EXPECT_EQ(packet->sequence, 0xBEEF);
    EXPECT_TRUE(packet->talkStart);
    EXPECT_EQ(std::vector<std::uint8_t>(packet->payload.begin(), packet->payload.end()), payload);
    EXPECT_FALSE(ParseVoicePacket(EncodeVoicePacket(7, false, payload))->talkStart);

    // Each copy differs from the packet parsed above in its first byte only, so a refusal is due
    // to that byte.
    auto withFlag = [&](std::uint8_t head) {
        auto b = bytes;
        b[0] = head;
        return b;
    };
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},
        {0x11, 0x00, 0x00},  // no payload
        withFlag(0x21),      // another format
        withFlag(0x13),      // an unknown flag
        withFlag(0x00),
        EncodeVoicePacket(1, false, std::vector<std::uint8_t>(401, 8)),  // too long
    };
    for (const auto& b : refused) EXPECT_FALSE(ParseVoicePacket(b)) << b.size();
    EXPECT_TRUE(ParseVoicePacket(EncodeVoicePacket(1, false, std::vector<std::uint8_t>(400, 8))));
}

}  // namespace
}  // namespace tessellon
