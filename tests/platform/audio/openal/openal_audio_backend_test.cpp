// OpenAL Soft through a loopback device, rendered by hand: what the player would hear, sample by
// sample, in the left and right ear.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/openal/openal_audio_backend.h"
#include "platform/audio/openal/openal_capture_device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"

namespace tessellon {
namespace {

std::shared_ptr<const AudioClip> Tone(float seconds, float hertz = 440.0f) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "tone";
    const auto n = std::size_t(seconds * 48000);
    for (std::size_t i = 0; i < n; ++i)
        clip->samples.push_back(0.5f * std::sin(6.2831853f * hertz * float(i) / 48000.0f));
    return clip;
}

struct Ears {
    double left = 0, right = 0;
};

Ears Listen(OpenALAudioBackend& backend, std::size_t frames) {
    std::vector<float> stereo(frames * 2);
    backend.RenderSamples(stereo);
    Ears ears;
    for (std::size_t i = 0; i < frames; ++i) {
        ears.left += double(stereo[2 * i]) * stereo[2 * i];
        ears.right += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    }
    ears.left = std::sqrt(ears.left / double(frames));
    ears.right = std::sqrt(ears.right / double(frames));
    return ears;
}

class OpenALTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        backend = OpenALAudioBackend::OpenLoopback(48000, &error);
        ASSERT_NE(backend, nullptr) << error;
    }
    std::unique_ptr<OpenALAudioBackend> backend;
};

TEST_F(OpenALTest, OneShotsAreHeardFromTheirSideAndFadeWithDistance) {
    const auto tone = Tone(0.2f);
    backend->SetListener({0, 0, 0}, math::Identity);
    backend->PlayOneShot({tone, {1, 0, 0}, 1.0f});  // to the right of a listener facing +z
    const Ears right = Listen(*backend, 4800);
    EXPECT_GT(right.right, 4 * right.left);

    Listen(*backend, 9600);  // let it end
    // Turned a quarter to the right, the listener faces +x: +z is on the left now.
    backend->SetListener({0, 0, 0}, math::Euler(0, 90, 0));
    backend->PlayOneShot({tone, {0, 0, 1}, 1.0f});
    const Ears left = Listen(*backend, 4800);
    EXPECT_GT(left.left, 4 * left.right);
    Listen(*backend, 9600);

    backend->SetListener({0, 0, 0}, math::Identity);
    backend->PlayOneShot({tone, {0, 0, 1}, 1.0f});
    const Ears near = Listen(*backend, 4800);
    Listen(*backend, 9600);
    backend->PlayOneShot({tone, {0, 0, 4}, 1.0f});
    const Ears far = Listen(*backend, 4800);
    EXPECT_NEAR(far.left / near.left, DistanceGain(4.0f), 0.03) << "a quarter at 4 m";
    EXPECT_NEAR(near.left, near.right, 0.01 * near.left) << "straight ahead";
}

TEST_F(OpenALTest, StreamsPlayWhatIsQueuedRunDryAndPlayOn) {
    backend->SetListener({0, 0, 0}, math::Identity);
    auto stream = backend->CreateStream(48000);
    stream->SetPosition({0, 0, 1});
    const auto tone = Tone(0.04f);
    stream->Queue(tone->samples);
    EXPECT_EQ(stream->QueuedSamples(), 1920u);
    const Ears playing = Listen(*backend, 960);
    EXPECT_GT(playing.left, 0.1);
    EXPECT_NEAR(double(stream->QueuedSamples()), 960.0, 64.0);
    Listen(*backend, 1200);
    EXPECT_EQ(stream->QueuedSamples(), 0u);
    EXPECT_LT(Listen(*backend, 960).left, 1e-4) << "dry: silent";
    stream->Queue(tone->samples);
    EXPECT_GT(Listen(*backend, 960).left, 0.1) << "fed again: plays on";
    stream->Queue(tone->samples);
    stream->SetVolume(0.0f);
    Listen(*backend, 480);  // the device glides to a new volume within a few milliseconds
    EXPECT_LT(Listen(*backend, 480).left, 1e-4);
    stream->Clear();
    EXPECT_EQ(stream->QueuedSamples(), 0u);

    // A stream that outlives its back end stays harmless.
    backend.reset();
    stream->Queue(tone->samples);
    stream->SetPosition({1, 2, 3});
    stream.reset();
}

TEST_F(OpenALTest, SceneSourcesPlayAtTheirObjectsAndMusicInBothEars) {
    Scene scene;
    OpenALAudioBackend* device = backend.get();
    AudioSystem::Of(scene).SetBackend(std::move(backend));
    auto* head = scene.CreateGameObject("Head")->AddComponent<AudioListener>();
    head->transform().SetPosition({0, 1.6f, 0});
    GameObject* radio = scene.CreateGameObject("Radio");
    radio->transform().SetPosition({-2, 1.6f, 0});  // to the listener's left
    auto* source = radio->AddComponent<AudioSource>();
    source->clip = Tone(0.5f);
    source->spatial = true;
    source->loop = true;
    source->Play();
    scene.Frame(0.02f);
    const Ears spatial = Listen(*device, 4800);
    EXPECT_GT(spatial.left, 4 * spatial.right);
    scene.Frame(0.1f);
    EXPECT_GT(source->time(), 0.05f) << "the device's own play position";

    source->spatial = false;
    scene.Frame(0.02f);
    Listen(*device, 480);  // the move glides over a few milliseconds
    const Ears music = Listen(*device, 4800);
    EXPECT_NEAR(music.left, music.right, 0.01 * music.left);

    source->Stop();
    scene.Frame(0.02f);
    EXPECT_LT(Listen(*device, 4800).left, 1e-4);

    // A clip that does not loop ends by itself and the source reports it.
    source->loop = false;
    source->clip = Tone(0.05f);
    source->Play();
    scene.Frame(0.02f);
    Listen(*device, 4800);
    scene.Frame(0.02f);
    EXPECT_FALSE(source->isPlaying());
}

TEST(OpenALCapture, WithoutAMicrophoneOpeningFailsWithAReason) {
    std::string error;
    auto mic = OpenALCaptureDevice::Open(&error);
    if (!mic) {
        EXPECT_NE(error.find("microphone"), std::string::npos);
        return;
    }
    // A machine with a microphone: it starts, delivers and stops.
    ASSERT_TRUE(mic->Start());
    std::vector<float> heard;
    mic->Read(heard);
    mic->Stop();
    EXPECT_FALSE(mic->started());
}

}  // namespace
}  // namespace tessellon
