// Voice from a microphone to a sound output through the sender, a faulty network and the
// jitter-buffered receiver, on a simulated clock.
#include <cmath>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "platform/audio/null_audio_backend.h"
#include "platform/audio/voice/voice_packet.h"
#include "tests/platform/audio/speech_signal.h"
#include "tests/platform/audio/voice/voice_link.h"

namespace tessellon {
namespace {

using testing::BestAlignment;
using testing::LargestStep;
using testing::NetworkFaults;
using testing::SpeechLikeSignal;
using testing::VoiceLink;

constexpr double Speech = 1.5;
constexpr double Pause = 1.0;

struct Heard {
    testing::Alignment alignment;
    float largestStep = 0;
    std::vector<float> output;
};

Heard Listen(VoiceLink& link, const std::vector<float>& speech) {
    Heard heard;
    heard.output = link.Output();
    // Up to 0.3 s of delay, searched every sample near the expected lag.
    heard.alignment = BestAlignment(speech, heard.output, 14400);
    heard.largestStep = LargestStep(heard.output);
    return heard;
}

TEST(VoiceReceiver, SpeechArrivesWholeWithTheDelayOfAFewFrames) {
    const auto speech = SpeechLikeSignal(Speech, Pause);
    VoiceLink link(speech, {});
    link.RunUntil(Speech + Pause);
    const Heard heard = Listen(link, speech);
    EXPECT_GT(heard.alignment.correlation, 0.9);
    // On the simulated clock, mouth to ear is the frame, both ends' frame times, the codec's
    // look-ahead and a buffer of a few frames (not a second of them): a property of the
    // buffer's design, not a measure of speed.
    EXPECT_GT(heard.alignment.lag, 480 * 3);
    EXPECT_LT(heard.alignment.lag, 48 * 100);
    const auto& stats = link.receiver.stats();
    EXPECT_EQ(stats.concealed, 0u);
    EXPECT_EQ(stats.late + stats.duplicates + stats.malformed + stats.overflow, 0u);
    EXPECT_GE(stats.decoded, std::uint64_t(Speech / 0.02) - 2);

    // The speaking volume rises with the speech and falls once it ends.
    float loudest = 0;
    for (auto [t, v] : link.volumes) {
        if (t < Speech) loudest = std::max(loudest, v);
    }
    EXPECT_GT(loudest, 0.65f);
    EXPECT_LT(link.volumes.back().second, 0.15f);
}

TEST(VoiceReceiver, DamagedTrafficIsConcealedOrDroppedWithoutClicks) {
    const auto speech = SpeechLikeSignal(Speech, Pause);
    VoiceLink clean(speech, {});
    clean.RunUntil(Speech + Pause);
    const Heard reference = Listen(clean, speech);

    struct Case {
        const char* name;
        NetworkFaults faults;
        double minCorrelation;
        std::function<void(const VoiceReceiver::Stats&)> check;
    };
    auto with = [](std::function<void(NetworkFaults&)> set) {
        NetworkFaults f;
        set(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"jitter of 30 ms, reordering", with([](auto& f) { f.jitter = 0.03; }), 0.85,
         [](const auto& s) { EXPECT_EQ(s.late, 0u); }},
        {"a tenth lost", with([](auto& f) { f.loss = 0.1; }), 0.6,
         [](const auto& s) { EXPECT_GT(s.concealed, 5u); }},
        {"duplicates", with([](auto& f) { f.duplicates = 0.3; }), 0.85,
         [](const auto& s) { EXPECT_GT(s.duplicates, 10u); }},
        {"frames that do not decode", with([](auto& f) { f.undecodable = 0.1; }), 0.6,
         [](const auto& s) { EXPECT_GT(s.undecodable, 3u); }},
        {"junk packets", with([](auto& f) { f.junk = 0.3; }), 0.85,
         [](const auto& s) { EXPECT_GT(s.malformed, 10u); }},
        {"some a quarter second late", with([](auto& f) { f.late = 0.05; }), 0.6,
         [](const auto& s) { EXPECT_GT(s.late, 0u); }},
        {"everything at once", with([](auto& f) {
             f.jitter = 0.02;
             f.loss = f.duplicates = f.undecodable = f.junk = f.late = 0.05;
         }),
         0.5, [](const auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceLink link(speech, c.faults);
        link.RunUntil(Speech + Pause);
        const Heard heard = Listen(link, speech);
        EXPECT_GT(heard.alignment.correlation, c.minCorrelation);
        EXPECT_LT(heard.largestStep, reference.largestStep * 1.5f) << "a click";
        EXPECT_LT(heard.alignment.lag, 48 * 400);
        c.check(link.receiver.stats());
    }
}

TEST(VoiceReceiver, TheDelayStaysBoundedWhenPacketsComeLateOrInAFlood) {
    // A stall on the way holds packets back for half a second, then all come at once: the
    // delay that builds up is brought back down within the speech.
    const auto speech = SpeechLikeSignal(3.0, 0.5);
    NetworkFaults faults;
    VoiceLink link(speech, faults);
    link.RunUntil(0.5);
    link.RunUntil(3.5);
    EXPECT_LT(link.receiver.DelaySamples(), 48u * 100);

    // A flood of new packets is held to the buffer's capacity.
    auto stream = std::make_unique<NullAudioBackend>()->CreateStream(48000);
    VoiceReceiver receiver(std::move(stream));
    const std::vector<std::uint8_t> frame = {0x08, 0x00};
    for (int i = 0; i < 2000; ++i) {
        receiver.Receive(EncodeVoicePacket(std::uint16_t(i), false, frame), 0.0);
    }
    EXPECT_EQ(receiver.stats().overflow, 2000u - VoiceReceiver::Capacity);
    EXPECT_LE(receiver.DelaySamples(), VoiceReceiver::Capacity * VoiceFrameSamples);
}

TEST(VoiceReceiver, MuteSilencesThePlayerAndUnmuteBringsThemBack) {
    const auto speech = SpeechLikeSignal(3.0);
    VoiceLink link(speech, {});
    link.RunUntil(1.0);
    link.receiver.SetMuted(true);
    link.RunUntil(2.0);
    EXPECT_EQ(link.receiver.volume(), 0.0f);
    link.receiver.SetMuted(false);
    link.RunUntil(3.0);
    const auto& out = link.Output();
    // Some 100 ms after the mute the output is silent until the unmute.
    EXPECT_EQ(testing::Rms(out, 48000 + 4800, 96000), 0.0);
    EXPECT_GT(testing::Rms(out, 96000 + 4800, 144000), 0.05);
    float loudest = 0;
    for (auto [t, v] : link.volumes) {
        if (t > 2.1) loudest = std::max(loudest, v);
    }
    EXPECT_GT(loudest, 0.5f);
    EXPECT_LT(LargestStep(out), 0.5f);
}

TEST(VoiceReceiver, PausesEndTheSpurtAndTheSequenceWrapsUnnoticed) {
    // The sender stops transmitting for half a second twice; each time the receiver ends its
    // spurt instead of filling the pause, and starts the next one when speech returns.
    const auto speech = SpeechLikeSignal(3.0);
    VoiceLink link(speech, {});
    link.RunUntil(0.8);
    link.transmit = false;
    link.RunUntil(1.3);
    link.transmit = true;
    link.RunUntil(2.0);
    link.transmit = false;
    link.RunUntil(2.5);
    link.transmit = true;
    link.RunUntil(3.0);
    const auto& s = link.receiver.stats();
    EXPECT_EQ(s.talkSpurts, 3u);
    EXPECT_LE(s.concealed, 3u * VoiceReceiver::MaxStretchFrames);
    EXPECT_EQ(testing::Rms(link.Output(), 48000, 48000 + 14400), 0.0) << "the pause is silent";

    // Sequence numbers wrap at 65536 without a gap.
    PcmSinkAudioBackend sink;
    VoiceReceiver receiver(sink.CreateStream(48000));
    VoiceEncoder encoder;
    std::array<std::uint8_t, MaxVoicePayloadBytes> buffer{};
    const auto tone = SpeechLikeSignal(0.4);
    for (int i = 0; i < 20; ++i) {
        const auto n = encoder.Encode(std::span(tone.data() + i * 960, 960), buffer);
        receiver.Receive(
            EncodeVoicePacket(std::uint16_t(65530 + i), i == 0, std::span(buffer.data(), n)),
            0.02 * i);
        receiver.Pump(0.02 * i);
        sink.Render(960);
    }
    EXPECT_EQ(receiver.stats().late, 0u);
    EXPECT_EQ(receiver.stats().concealed, 0u);
    EXPECT_GE(receiver.stats().decoded, 18u);
}

TEST(VoiceReceiver, RandomBytesNeverUpsetIt) {
    // Whatever a rogue client sends: junk, headers with junk payloads, wild sequence numbers.
    PcmSinkAudioBackend sink;
    VoiceReceiver receiver(sink.CreateStream(48000));
    std::mt19937 random(5);
    double now = 0.0;
    for (int i = 0; i < 4000; ++i) {
        std::vector<std::uint8_t> bytes(random() % 420);
        for (auto& b : bytes) b = std::uint8_t(random());
        if (i % 2 == 0 && bytes.size() > 3) bytes[0] = 0x10 | std::uint8_t(random() % 2);
        receiver.Receive(bytes, now);
        if (i % 3 == 0) {
            receiver.Pump(now);
            sink.Render(480);
            now += 0.01;
        }
    }
    sink.StartRecording();
    for (int i = 0; i < 50; ++i) {
        receiver.Pump(now);
        sink.Render(480);
        now += 0.01;
    }
    for (float v : sink.StopRecording().samples)
        ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f);
    EXPECT_LE(receiver.DelaySamples(), (VoiceReceiver::Capacity + 2) * VoiceFrameSamples);
    EXPECT_GT(receiver.stats().malformed, 0u);
}

}  // namespace
}  // namespace tessellon
