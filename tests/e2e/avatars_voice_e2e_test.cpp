// Avatars and voice over real processes: the backend and room services and two headless
// console clients on loopback. One player's look, gestures and voice (a WAV file as the
// microphone) reach the other, whose sound output is recorded and compared with what was said.
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio/wav_file.h"
#include "tests/e2e/end_to_end_test.h"
#include "tests/platform/audio/speech_signal.h"

namespace tessellon::testing {
namespace {

using namespace std::chrono_literals;

// Reply to most console commands. Fields pairs each member with its key and leaves the reading to
// the visitor passed in, so a new member has to be added there too.
struct Answer {
    std::string event;
    std::string code;
    std::string status;
    std::string message;
    int clientId = -1;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("code", code);
        v("status", status);
        v("message", message);
        v("clientId", clientId);
    }
};
struct Gesture {
    float flex = 0, point = 0, thumbsUp = 0;
    template <class V>
    void Fields(V& v) {
        v("flex", flex);
        v("point", point);
        v("thumbsUp", thumbsUp);
    }
};
// One avatar as a client reports it, with the left hand only, the one the test poses.
struct AvatarLine {
    int clientId = -1;
    bool local = false;
    std::string nickname;
    std::string label;
    int primaryColor = 0;
    int eyes = 0;
    int hat = 0;
    int hatColor = 0;
    std::string eyesPicture;
    std::string hatShown;
    Gesture left;
    float volume = 0;
    // Whether the avatar is silenced in effect; mutedByPlayer below tells that the player asked
    // for it, and the test expects the first to follow from the second.
    bool muted = false;
    bool mutedByPlayer = false;
    template <class V>
    void Fields(V& v) {
        v("clientId", clientId);
        v("local", local);
        v("nickname", nickname);
        v("label", label);
        v("primaryColor", primaryColor);
        v("eyes", eyes);
        v("hat", hat);
        v("hatColor", hatColor);
        v("eyesPicture", eyesPicture);
        v("hatShown", hatShown);
        v("left", left);
        v("volume", volume);
        v("muted", muted);
        v("mutedByPlayer", mutedByPlayer);
    }
};
struct AvatarsAnswer {
    std::string event;
    std::vector<AvatarLine> avatars;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("avatars", avatars);
    }
};
struct DeviceAnswer {
    std::string event;
    std::string message;
    // Clock time in seconds of the first sample. Taking one device's start from another's gives
    // their distance in a recording.
    double startedAt = 0;
    std::int64_t samples = 0;
    template <class V>
    void Fields(V& v) {
        v("event", event);
        v("message", message);
        v("startedAt", startedAt);
        v("samples", samples);
    }
};

constexpr int Red = -2348992;    // 220, 40, 40
// Packed as 0xFF009696, opaque alpha on top and 150 = 0x96 twice, which reads as this negative
// number when signed.
constexpr int Teal = -16738666;  // 0, 150, 150

class AvatarsVoiceEndToEnd : public EndToEndTest {
protected:
    AvatarsVoiceEndToEnd() : EndToEndTest("voice") {}

    void SetUp() override {
        EndToEndTest::SetUp();
        // A failed ASSERT leaves only the function it stands in, so the base's failure has to be
        // asked for here before clients are started.
        if (HasFatalFailure()) return;
        alice = Client("alice-voice-01");
        bob = Client("bob-voice-02");
    }
    void TearDown() override {
        for (auto* c : {alice.get(), bob.get()}) {
            // TearDown also runs after a SetUp that stopped early, when the clients were never
            // made.
            if (!c) continue;
            c->WriteLine("quit");
            c->Wait(20s);
        }
    }

    // Writes one line and reads one answer. The test calls this even where it ignores the result,
    // because an answer left unread would be taken for the reply to the next command.
    Answer Command(ChildProcess& client, const std::string& line,
                   std::chrono::milliseconds timeout = 10s) {
        client.WriteLine(line);
        return Parse<Answer>(client.ReadAnswer(timeout));
    }
    // Bob's view of Alice's avatar, asked until `done` holds (or 10 s).
    AvatarLine AliceAsBobSeesHer(const std::function<bool(const AvatarLine&)>& done) {
        AvatarLine seen;
        // 100 tries with a pause of 100 ms make the 10 s, plus the time the replies take. If the
        // condition never holds, the last view is returned anyway, so callers must still check
        // what they need.
        for (int tries = 0; tries < 100; ++tries) {
            bob->WriteLine("avatars");
            const auto answer = Parse<AvatarsAnswer>(bob->ReadAnswer(10s));
            for (const auto& line : answer.avatars) {
                if (line.clientId == aliceId) seen = line;
            }
            if (seen.clientId == aliceId && done(seen)) return seen;
            std::this_thread::sleep_for(100ms);
        }
        return seen;
    }
    // Bob's sound output while `during` runs, as the samples recorded, and the clock time of
    // the first.
    std::pair<std::vector<float>, double> BobHears(const std::function<void()>& during) {
        // The counter gives each recording a file of its own, so a later one cannot be confused
        // with an earlier one.
        const std::string file = (dir / ("heard" + std::to_string(++recordings) + ".wav")).string();
        EXPECT_EQ(Command(*bob, "listen " + file).event, "listening");
        // The answer to the start command has already been read, so this function may send Bob
        // other commands while the recording runs.
        during();
        bob->WriteLine("listen stop");
        // The file is read after this answer, which also carries the start time of the recording.
        const auto stopped = Parse<DeviceAnswer>(bob->ReadAnswer(10s));
        EXPECT_EQ(stopped.event, "listened") << stopped.message;
        const WavReadResult read = ReadWavFile(file);
        EXPECT_TRUE(read.clip) << read.error;
        // An unreadable file gives an empty vector, so the caller never touches a missing clip.
        return {read.clip ? read.clip->samples : std::vector<float>{}, stopped.startedAt};
    }
    // Returns once the microphone has started, not when the speech is over, so the caller has to
    // wait for as long as it wants to hear. speechFile must be written first.
    void Speak(ChildProcess& who, DeviceAnswer* answer = nullptr) {
        who.WriteLine("mic " + speechFile);
        const auto started = Parse<DeviceAnswer>(who.ReadAnswer(10s));
        EXPECT_EQ(started.event, "mic") << started.message;
        if (answer) *answer = started;
    }

    std::unique_ptr<ChildProcess> alice, bob;
    // Set once Alice has joined. AliceAsBobSeesHer picks her avatar by this id, so it must not be
    // called earlier.
    int aliceId = -1;
    int recordings = 0;
    std::string speechFile;
    std::vector<float> speech;
};

TEST_F(AvatarsVoiceEndToEnd, LookGesturesAndVoiceTravelAndTheMutesGateTheVoice) {
    EXPECT_EQ(Command(*alice, "nickname Alice").event, "look");
    EXPECT_EQ(Command(*alice, "look primary=" + std::to_string(Red) +
                                  " eyes=3 hat=2 hatColor=" + std::to_string(Teal))
                  .event,
              "look");
    // A value that is not a number is refused, and the eyes=3 set before must survive it, as Bob's
    // view shows later.
    EXPECT_EQ(Command(*alice, "look eyes=three").event, "error");
    const Answer created = Command(*alice, "create Voice Room", 30s);
    ASSERT_EQ(created.event, "room-created") << created.status;
    // Creating the room only yields its code; Alice still has to join with it like Bob, and her
    // client id comes from that answer.
    const Answer aliceJoined = Command(*alice, "join " + created.code, 60s);
    ASSERT_EQ(aliceJoined.event, "joined") << aliceJoined.status;
    aliceId = aliceJoined.clientId;
    ASSERT_EQ(Command(*bob, "join " + created.code, 60s).event, "joined");

    // The look, and a change of it.
    AvatarLine seen = AliceAsBobSeesHer([](const AvatarLine& a) { return a.nickname == "Alice"; });
    EXPECT_EQ(seen.label, "Alice");
    EXPECT_FALSE(seen.local);
    EXPECT_EQ(seen.primaryColor, Red);
    EXPECT_EQ(seen.eyes, 3);
    EXPECT_EQ(seen.eyesPicture, "AvatarFaces/Eyes3");
    EXPECT_EQ(seen.hatShown, "TopHat");
    EXPECT_EQ(seen.hatColor, Teal);
    Command(*alice, "look hat=5");
    seen = AliceAsBobSeesHer([](const AvatarLine& a) { return a.hat == 5; });
    // This is what hat 5 is called and has nothing to do with the player Bob.
    EXPECT_EQ(seen.hatShown, "Bob");

    // A gesture of Alice's left hand.
    Command(*alice, "gesture left grip=0.6 index=touch thumb=free");
    seen = AliceAsBobSeesHer([](const AvatarLine& a) {
        return std::abs(a.left.flex - 0.6f) < 1e-3f && a.left.point < 1e-3f;
    });
    EXPECT_NEAR(seen.left.flex, 0.6f, 1e-3f);
    EXPECT_NEAR(seen.left.point, 0.0f, 1e-3f);
    EXPECT_NEAR(seen.left.thumbsUp, 1.0f, 1e-3f);

    // Alice's microphone hears a recording; Bob's output plays it.
    speech = SpeechLikeSignal(1.5, 1.0);
    speechFile = (dir / "speech.wav").string();
    ASSERT_TRUE(WriteWavFile(speechFile, speech, 48000));
    std::vector<float> volumes;
    DeviceAnswer mic;
    auto [heard, heardFrom] = BobHears([&] {
        Speak(*alice, &mic);
        // The polling has to outlast the speech, because the last volume read is expected to be
        // low again.
        const auto until = std::chrono::steady_clock::now() + 2800ms;
        while (std::chrono::steady_clock::now() < until) {
            // The condition accepts anything, so this takes the current volume without waiting for
            // a particular state.
            volumes.push_back(AliceAsBobSeesHer([](const AvatarLine&) { return true; }).volume);
            std::this_thread::sleep_for(50ms);
        }
    });
    // Where in the recording the speech began to be said, by the clock both programs share.
    const auto spoken =
        static_cast<std::size_t>(std::max(0.0, (mic.startedAt - heardFrom) * 48000));
    // The offset is in samples: a microphone started 0.25 s into the recording gives 0.25 * 48000
    // = 12000, and a negative distance is held at 0. This check also keeps the start of the slice
    // below inside the recording.
    ASSERT_GT(heard.size(), spoken + speech.size() / 2);
    const std::vector<float> fromMouth(heard.begin() + std::ptrdiff_t(spoken), heard.end());
    // Window by window: the jitter buffer may have let the delay grow by a frame between words.
    const SpeechMatch match = MatchSpeech(speech, fromMouth, 48000 / 2);
    EXPECT_GE(match.windows, 8);
    EXPECT_GT(match.mean, 0.85) << "the speech came through intact";
    // The mean asks for good speech overall, while this lower bound lets a single window come out
    // worse without letting it be lost.
    EXPECT_GT(match.worst, 0.6);
    // Stops here when there are no readings, since back() and the dereferenced maximum need at
    // least one.
    ASSERT_FALSE(volumes.empty());
    EXPECT_GT(*std::max_element(volumes.begin(), volumes.end()), 0.5f) << "the indicator rose";
    EXPECT_LT(volumes.back(), 0.15f) << "and fell when the speech ended";

    // Push-to-talk: silent until the key is held.
    Command(*alice, "voice ptt=on");
    auto [quiet, quietFrom] = BobHears([&] {
        Speak(*alice);
        std::this_thread::sleep_for(1200ms);
    });
    EXPECT_LT(Rms(quiet, 0, quiet.size()), 1e-4);
    auto [talked, talkedFrom] = BobHears([&] {
        Speak(*alice);
        // The microphone is already running when the key goes down, so the opening may be cut off.
        // That is why loudness is checked below and not a match with the speech.
        Command(*alice, "talk down");
        std::this_thread::sleep_for(1200ms);
        Command(*alice, "talk up");
    });
    // The bound is 200 times the one for silence, so a faint residue cannot pass for speech.
    EXPECT_GT(Rms(talked, 0, talked.size()), 0.02);
    // Back to an open microphone, so that the silence in the next part can come from the mute
    // alone.
    Command(*alice, "voice ptt=off");

    // Bob mutes Alice: she speaks, he hears nothing.
    const Answer muted = Command(*bob, "mute " + std::to_string(aliceId));
    EXPECT_EQ(muted.event, "mute");
    // Recording starts only after Bob's own client reports the mute.
    seen = AliceAsBobSeesHer([](const AvatarLine& a) { return a.mutedByPlayer; });
    EXPECT_TRUE(seen.muted);
    auto [silence, silenceFrom] = BobHears([&] {
        Speak(*alice);
        std::this_thread::sleep_for(1200ms);
    });
    // What was already on its way when the mute came plays out within a few frames.
    EXPECT_LT(Rms(silence, 48000 / 5, silence.size()), 1e-4);
    // An id that belongs to nobody in the room is answered with an error instead of being accepted
    // silently.
    EXPECT_EQ(Command(*bob, "mute 99999").event, "error");
}

}  // namespace
}  // namespace tessellon::testing
