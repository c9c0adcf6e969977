/*
 * Advances a simulated microphone by exact sample counts, pumps the sender and inspects the
 * packets it hands out. Each test starts the microphone before advancing it, and each pump is
 * given a callback from Sent, which stores the packet bytes. Sequence numbers and start marks are
 * then parsed back out of those bytes, so the checks cover what would go on the wire.
 */
#include <gtest/gtest.h>

#include "platform/audio/pcm_source_capture.h"
#include "platform/audio/voice/voice_packet.h"
#include "platform/audio/voice/voice_sender.h"
#include "tests/platform/audio/speech_signal.h"

namespace tessellon {
namespace {

struct Sent {
    std::vector<VoicePacket> packets;
    std::vector<std::vector<std::uint8_t>> bytes;
    // The callback holds a pointer to this object, so it must stay in place while the callback is
    // in use. The bytes are copied because the span does not own them.
    VoiceSender::Send Collect() {
        return [this](std::span<const std::uint8_t> b) { bytes.emplace_back(b.begin(), b.end()); };
    }
    std::vector<std::uint16_t> Sequences() const {
        std::vector<std::uint16_t> s;
        for (const auto& b : bytes) s.push_back(ParseVoicePacket(b)->sequence);
        return s;
    }
    std::vector<bool> Starts() const {
        std::vector<bool> s;
        for (const auto& b : bytes) s.push_back(ParseVoicePacket(b)->talkStart);
        return s;
    }
};

TEST(VoiceSender, SendsWholeFramesWhileTransmittingAndMarksEachStart) {
    PcmSourceCapture mic("speech", testing::SpeechLikeSignal(1.0));
    mic.Start();
    VoiceSender sender;
    Sent sent;
    mic.Advance(960 * 2 + 500);  // two frames and a part
    sender.Pump(&mic, true, sent.Collect(), 0.05);
    EXPECT_EQ(sent.bytes.size(), 2u);
    // The 500 samples left over from the first pump must be kept: 500 + 460 = 960, exactly one
    // frame.
    mic.Advance(460);  // the part completes a frame
    sender.Pump(&mic, true, sent.Collect(), 0.01);
    EXPECT_EQ(sent.bytes.size(), 3u);
    EXPECT_GT(sender.volume(), 0.3f) << "the microphone's level";

    mic.Advance(960 * 2);  // not transmitting: measured, counted, not sent
    sender.Pump(&mic, false, sent.Collect(), 0.04);
    EXPECT_EQ(sent.bytes.size(), 3u);
    // Frames 3 and 4 went by untransmitted, so these two are 5 and 6, and 5 is marked as a new
    // start.
    mic.Advance(960 * 2);
    sender.Pump(&mic, true, sent.Collect(), 0.04);
    EXPECT_EQ(sent.Sequences(), (std::vector<std::uint16_t>{0, 1, 2, 5, 6}))
        << "the sequence counts captured time, sent or not";
    EXPECT_EQ(sent.Starts(), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(sender.stats().frames, 7u);
    EXPECT_EQ(sender.stats().packets, 5u);
}

TEST(VoiceSender, AReaderFarBehindSendsOnlyTheNewestFrames) {
    PcmSourceCapture mic("speech", testing::SpeechLikeSignal(2.0));
    mic.Start();
    VoiceSender sender;
    Sent sent;
    mic.Advance(36000);  // 37 and a half frames at once
    sender.Pump(&mic, true, sent.Collect(), 0.75);
    EXPECT_EQ(sent.bytes.size(), VoiceSender::MaxBacklogFrames);
    EXPECT_EQ(sender.stats().dropped, 37u - VoiceSender::MaxBacklogFrames);
    // Dropped frames still use up sequence numbers, so the first packet sent carries the count of
    // those dropped.
    EXPECT_EQ(sent.Sequences().front(), 37 - VoiceSender::MaxBacklogFrames);
    EXPECT_TRUE(sent.Starts().front());

    // No microphone (or a stopped one): nothing is sent and the volume falls.
    const float before = sender.volume();
    sender.Pump(nullptr, true, sent.Collect(), 0.2);
    EXPECT_LT(sender.volume(), before);
    mic.Stop();
    sender.Pump(&mic, true, sent.Collect(), 1.0);
    EXPECT_EQ(sender.volume(), 0.0f);
    EXPECT_EQ(sent.bytes.size(), VoiceSender::MaxBacklogFrames);
}

}  // namespace
}  // namespace tessellon
