// The devices without hardware: the PCM sink plays streams and one-shots by its clock, the PCM
// source hears recorded samples by its clock.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "platform/audio/pcm_sink_audio_backend.h"
#include "platform/audio/pcm_source_capture.h"

namespace tessellon {
namespace {

std::vector<float> Ramp(std::size_t n, float from = 0.0f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = from + 0.001f * float(i);
    return v;
}

TEST(PcmSink, PlaysStreamsInOrderByTheClockAndSilenceWhenDry) {
    double now = 10.0;
    PcmSinkAudioBackend sink([&] { return now; });
    auto stream = sink.CreateStream(48000);
    const auto samples = Ramp(960);
    stream->Queue(samples);
    EXPECT_EQ(stream->QueuedSamples(), 960u);

    sink.EndFrame();  // the first frame starts the clock
    sink.StartRecording();
    now += 0.005;  // 240 samples fall due
    sink.EndFrame();
    EXPECT_EQ(sink.samplesPlayed(), 240u);
    EXPECT_EQ(stream->QueuedSamples(), 720u);
    now += 0.025;  // 1200 more: the 720 left, then 480 of silence
    sink.EndFrame();
    EXPECT_EQ(stream->QueuedSamples(), 0u);
    stream->Queue(std::vector<float>(96, 0.25f));
    now += 0.002;
    sink.EndFrame();

    const auto recording = sink.StopRecording();
    EXPECT_DOUBLE_EQ(recording.startTime, 10.0);
    ASSERT_EQ(recording.samples.size(), 1536u);
    for (std::size_t i = 0; i < 960; ++i) ASSERT_FLOAT_EQ(recording.samples[i], samples[i]) << i;
    for (std::size_t i = 960; i < 1440; ++i) ASSERT_EQ(recording.samples[i], 0.0f) << i;
    for (std::size_t i = 1440; i < 1536; ++i) ASSERT_EQ(recording.samples[i], 0.25f) << i;
    EXPECT_FALSE(sink.recording());
}

TEST(PcmSink, MixesByVolumeAndDistanceFromTheListener) {
    PcmSinkAudioBackend sink;
    sink.SetListener({0, 0, 0}, glm::quat(1, 0, 0, 0));
    auto nearby = sink.CreateStream(48000);
    auto far = sink.CreateStream(48000);
    nearby->SetPosition({0, 0, 0.5f});  // within a metre: full volume
    nearby->SetVolume(0.5f);
    far->SetPosition({4, 0, 0});  // four metres: a quarter
    nearby->Queue(std::vector<float>(100, 0.4f));
    far->Queue(std::vector<float>(100, 0.4f));
    auto clip = std::make_shared<AudioClip>();
    clip->samples.assign(50, 0.2f);
    sink.PlayOneShot({clip, {0, 2, 0}, 1.0f});  // two metres: half

    sink.StartRecording();
    sink.Render(100);
    const auto out = sink.StopRecording().samples;
    ASSERT_EQ(out.size(), 100u);
    EXPECT_NEAR(out[0], 0.4f * 0.5f + 0.4f * 0.25f + 0.2f * 0.5f, 1e-6f);
    EXPECT_NEAR(out[99], 0.4f * 0.5f + 0.4f * 0.25f, 1e-6f);

    // Other rates are refused with a silent stream; a stream outliving its sink is harmless.
    EXPECT_EQ(sink.CreateStream(44100)->QueuedSamples(), 0u);
    std::unique_ptr<AudioStream> orphan;
    {
        PcmSinkAudioBackend gone;
        orphan = gone.CreateStream(48000);
    }
    orphan->Queue(std::vector<float>(10, 1.0f));
    EXPECT_EQ(orphan->QueuedSamples(), 10u);
}

TEST(PcmSink, AClockThatJumpsFarAheadPlaysOnlyTheCatchUpLimit) {
    double now = 0.0;
    PcmSinkAudioBackend sink([&] { return now; });
    sink.EndFrame();
    now = 60.0;
    sink.EndFrame();
    EXPECT_EQ(sink.samplesPlayed(), std::uint64_t(PcmSinkAudioBackend::MaxCatchUpSeconds * 48000));
    now += 0.01;
    sink.EndFrame();
    EXPECT_EQ(sink.samplesPlayed(),
              std::uint64_t(PcmSinkAudioBackend::MaxCatchUpSeconds * 48000) + 480);
}

TEST(PcmSource, HearsTheSamplesByItsClockThenSilence) {
    double now = 5.0;
    PcmSourceCapture mic("speech.wav", Ramp(1000, 0.1f), [&] { return now; });
    std::vector<float> heard;
    mic.Read(heard);
    EXPECT_TRUE(heard.empty()) << "nothing before Start";
    ASSERT_TRUE(mic.Start());
    EXPECT_DOUBLE_EQ(mic.startTime(), 5.0);
    now += 0.01;  // 480 samples
    mic.Read(heard);
    ASSERT_EQ(heard.size(), 480u);
    EXPECT_FLOAT_EQ(heard[0], 0.1f);
    EXPECT_FLOAT_EQ(heard[479], 0.1f + 0.479f);
    now += 0.02;  // 960 more: 520 recorded, then silence
    mic.Read(heard);
    ASSERT_EQ(heard.size(), 1440u);
    EXPECT_TRUE(mic.ended());
    EXPECT_FLOAT_EQ(heard[999], 0.1f + 0.999f);
    for (std::size_t i = 1000; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0.0f);

    // A reader far behind gets the newest two seconds only.
    now += 10.0;
    heard.clear();
    mic.Read(heard);
    EXPECT_EQ(heard.size(), 96000u);
    mic.Stop();
    now += 1.0;
    heard.clear();
    mic.Read(heard);
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace tessellon
