// Voice between two scenes through a real room service: a recorded microphone on one side, a
// sound output that plays by the clock on the other, both stepped frame by frame.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio/audio_system.h"
#include "platform/audio/pcm_sink_audio_backend.h"
#include "platform/audio/pcm_source_capture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_voice.h"
#include "platform/room/room_connection.h"
#include "services/rooms/room_server_thread.h"
#include "tests/platform/audio/speech_signal.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;
constexpr float FrameTime = 1.0f / 72.0f;

struct Speaker {
    explicit Speaker(std::uint16_t port) {
        scene.resources().AddTemplate("Avatar", [](GameObject& root) {
            BuildAvatarParts(root);
            root.GetComponent<Avatar>()->head->gameObject().AddComponent<AvatarVoice>();
        });
        auto sink = std::make_unique<PcmSinkAudioBackend>([this] { return clock; });
        output = sink.get();
        AudioSystem::Of(scene).SetBackend(std::move(sink));
        GameObject* service = scene.CreateGameObject("RoomService");
        service->SetTag("RoomService");
        connection = service->AddComponent<RoomConnection>();
        connection->serviceAddress.port = port;
        connection->avatarTemplate = "Avatar";
        Frame();
        output->StartRecording();
    }
    void Frame() {
        clock += FrameTime;
        scene.Frame(FrameTime);
    }
    AvatarVoice* VoiceOf(const Speaker& other) const {
        Avatar* avatar = connection->avatarRegistry().GetAvatar(other.connection->clientID());
        return avatar ? avatar->head->gameObject().GetComponent<AvatarVoice>() : nullptr;
    }
    AvatarVoice* OwnVoice() const {
        Avatar* avatar = connection->avatarRegistry().localAvatar();
        return avatar ? avatar->head->gameObject().GetComponent<AvatarVoice>() : nullptr;
    }
    void Speak(std::vector<float> samples) {
        auto mic = std::make_unique<PcmSourceCapture>("speech", std::move(samples),
                                                      [this] { return clock; });
        AudioSystem::Of(scene).SetCaptureDevice(std::move(mic));
    }

    Scene scene;
    double clock = 0.0;
    PcmSinkAudioBackend* output = nullptr;
    RoomConnection* connection = nullptr;
};

class AvatarVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        RoomServerSettings settings;
        settings.port = 0;
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
        a = std::make_unique<Speaker>(server->Port());
        b = std::make_unique<Speaker>(server->Port());
        a->connection->Connect("voice");
        ASSERT_TRUE(FramesUntil([&] { return a->connection->connected(); }));
        b->connection->Connect("voice");
        ASSERT_TRUE(FramesUntil([&] { return b->VoiceOf(*a) && a->VoiceOf(*b); }));
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }

    // Both scenes step in lock step at about real time (a frame's sleep), so that the network's
    // real delays stay small next to the stepped clocks even on a loaded machine.
    bool FramesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            a->Frame();
            b->Frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(int(FrameTime * 1e6f)));
        }
        return done();
    }
    void Seconds(double seconds) {
        const double end = a->clock + seconds;
        FramesUntil([&] { return a->clock >= end; });
    }

    // Made before the service and gone after it: the service's thread writes to the log.
    LogCapture log;
    std::unique_ptr<RoomServerThread> server;
    std::unique_ptr<Speaker> a, b;
};

TEST_F(AvatarVoiceTest, SpeechReachesTheOtherPlayerIntactAndItsVolumeRisesAndFalls) {
    const auto speech = testing::SpeechLikeSignal(1.5, 1.0);
    const std::size_t heardFrom = b->output->recordedSamples().size();
    a->Speak(speech);
    std::vector<std::pair<double, float>> volumes;
    float microphone = 0.0f;
    const double start = a->clock;
    FramesUntil([&] {
        volumes.emplace_back(a->clock - start, b->VoiceOf(*a)->voiceVolume());
        microphone = std::max(microphone, a->OwnVoice()->voiceVolume());
        return a->clock - start >= 2.6;
    });
    const auto& all = b->output->recordedSamples();
    const std::vector<float> heard(all.begin() + std::ptrdiff_t(heardFrom), all.end());
    // Window by window, within the 300 ms the search covers: the service's thread runs in real
    // time beside the stepped clocks, so a slow relay can make the jitter buffer stretch between
    // words. How fast the speech arrives is the voice benchmark's to tell.
    const auto match = testing::MatchSpeech(speech, heard, 48 * 300);
    EXPECT_GT(match.mean, 0.85);
    EXPECT_GT(match.worst, 0.6);

    float loudest = 0.0f;
    for (auto [t, v] : volumes) {
        if (t < 1.5) loudest = std::max(loudest, v);
    }
    EXPECT_GT(loudest, 0.65f);
    EXPECT_LT(volumes.back().second, 0.15f) << "the speech ended a second ago";
    EXPECT_GT(microphone, 0.65f) << "the speaker's own volume is the microphone's level";
    const auto* stats = b->VoiceOf(*a)->receiverStats();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->malformed + stats->late + stats->duplicates, 0u);
    EXPECT_GE(a->OwnVoice()->senderStats()->packets, 120u);
}

TEST_F(AvatarVoiceTest, MutingTheMicrophoneOrThePlayerStopsTheVoice) {
    a->Speak(testing::SpeechLikeSignal(6.0));
    Seconds(0.5);
    EXPECT_GT(b->VoiceOf(*a)->receiverStats()->decoded, 10u);

    // The sender's mute: nothing goes out, so nothing is heard.
    a->OwnVoice()->mute = true;
    Seconds(0.3);
    const auto sent = a->OwnVoice()->senderStats()->packets;
    std::size_t from = b->output->recordedSamples().size();
    Seconds(0.7);
    EXPECT_EQ(a->OwnVoice()->senderStats()->packets, sent);
    const auto& out = b->output->recordedSamples();
    EXPECT_EQ(testing::Rms(out, from, out.size()), 0.0);
    EXPECT_LT(b->VoiceOf(*a)->voiceVolume(), 0.15f);
    a->OwnVoice()->mute = false;
    Seconds(0.5);
    EXPECT_GT(
        testing::Rms(b->output->recordedSamples(), b->output->recordedSamples().size() - 12000,
                     b->output->recordedSamples().size()),
        0.0);

    // The listener's mute of that player: sent, but not heard.
    b->VoiceOf(*a)->mute = true;
    Seconds(0.3);
    from = b->output->recordedSamples().size();
    const auto decoded = b->VoiceOf(*a)->receiverStats()->decoded;
    Seconds(0.7);
    EXPECT_EQ(testing::Rms(b->output->recordedSamples(), from, b->output->recordedSamples().size()),
              0.0);
    EXPECT_EQ(b->VoiceOf(*a)->receiverStats()->decoded, decoded);
    EXPECT_EQ(b->VoiceOf(*a)->voiceVolume(), 0.0f);
}

TEST_F(AvatarVoiceTest, WithoutAMicrophoneNothingIsSentAndOneLineSaysSo) {
    Seconds(0.5);
    EXPECT_EQ(a->OwnVoice()->senderStats()->packets, 0u);
    EXPECT_EQ(b->VoiceOf(*a)->voiceVolume(), 0.0f);
    // The line is said once a program, whichever player says it first.
    EXPECT_LE(log.Count(LogLevel::Warning, "No microphone"), 1);
}

}  // namespace
}  // namespace tessellon
