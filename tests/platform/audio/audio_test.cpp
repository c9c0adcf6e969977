/*
 * Checks sound from its synthesis to its arrival at the audio back end. The click tests work on
 * bare sample buffers and need no scene, while the resource test loads the clips by path. The
 * system tests install a NullAudioBackend in the scene's AudioSystem and read back what it
 * recorded: one-shots appear in `played` as soon as they are requested, whereas playing sources
 * and the listener's pose reach it when the scene runs a frame. The last test covers a scene with
 * no back end.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/click_sound.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {
namespace {

// Root mean square over the half-open range [from, to). The range must not be empty, since that
// would divide 0 by 0, and `to` may not exceed the sample count.
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

// Sign changes per second: a rough measure of how bright a sound is.
double ZeroCrossingRate(const AudioClip& clip) {
    int crossings = 0;
    for (std::size_t i = 1; i < clip.samples.size(); ++i) {
        // Zero counts as positive, so -0.1, 0, 0.2 is one crossing and not two.
        if ((clip.samples[i - 1] < 0) != (clip.samples[i] < 0)) ++crossings;
    }
    // Dividing by the length makes clips of different durations comparable: 100 crossings in 0.05
    // s give 2000 per second.
    return crossings / double(clip.length());
}

TEST(ClickSound, BrickClicksAreShortDecayingAndSilentAtTheEnds) {
    for (const ClickSound& recipe : BrickClickClips::Recipes()) {
        SCOPED_TRACE(recipe.name);
        const AudioClip clip = SynthesizeClick(recipe);
        EXPECT_EQ(clip.name, recipe.name);
        EXPECT_EQ(clip.channels, 1);
        EXPECT_GE(clip.length(), 0.03f);
        EXPECT_LE(clip.length(), 0.1f);
        // Stops the test here if there are no samples, because front() and back() below are
        // undefined on an empty vector.
        ASSERT_FALSE(clip.samples.empty());
        float peak = 0;
        for (float s : clip.samples) {
            // A NaN has to be caught here: std::max(peak, NaN) returns peak, so the peak check
            // below would not notice it.
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_NEAR(peak, recipe.peak, 1e-6f);
        // A clip that began or ended away from zero would make a jump in the output, heard as an
        // extra click.
        EXPECT_EQ(clip.samples.front(), 0.0f);
        EXPECT_EQ(clip.samples.back(), 0.0f);
        const std::size_t n = clip.samples.size();
        // Compares the last quarter with the first: the tail must have fallen below a tenth of the
        // opening level.
        EXPECT_LT(Rms(clip.samples, 3 * n / 4, n), 0.1 * Rms(clip.samples, 0, n / 4));
        // The same recipe sounds the same every time.
        EXPECT_EQ(SynthesizeClick(recipe).samples, clip.samples);
    }
}

TEST(ClickSound, TheCarpetIsDullerThanTheSnaps) {
    const auto recipes = BrickClickClips::Recipes();
    // The tests rely on this order: two snaps, then the carpet. Asserting the size first keeps the
    // indexing below in range.
    ASSERT_EQ(recipes.size(), 3u);
    const AudioClip snap1 = SynthesizeClick(recipes[0]);
    const AudioClip snap2 = SynthesizeClick(recipes[1]);
    const AudioClip carpet = SynthesizeClick(recipes[2]);
    EXPECT_NE(snap1.samples, snap2.samples);
    EXPECT_LT(ZeroCrossingRate(carpet), 0.5 * ZeroCrossingRate(snap1));
    EXPECT_LT(ZeroCrossingRate(carpet), 0.5 * ZeroCrossingRate(snap2));
}

TEST(ClickSound, DegenerateRecipesGiveEmptyClips) {
    ClickSound noLength;
    noLength.durationSeconds = 0;
    EXPECT_TRUE(SynthesizeClick(noLength).samples.empty());
    ClickSound noRate;
    noRate.frequency = 0;
    EXPECT_TRUE(SynthesizeClick(noRate).samples.empty());
    ClickSound notANumber;
    // NaN fails every ordered comparison, so a plain "duration <= 0" test would let it through; it
    // needs its own case.
    notANumber.durationSeconds = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SynthesizeClick(notANumber).samples.empty());
    ClickSound silent;
    silent.noiseLevel = 0;
    // Silence is not degenerate: the clip keeps its length and holds zeros. The comparison also
    // fails on NaN, which scaling an all-zero buffer up to a peak could produce as 0 / 0.
    const AudioClip clip = SynthesizeClick(silent);
    EXPECT_FALSE(clip.samples.empty());
    for (float s : clip.samples) EXPECT_EQ(s, 0.0f);
}

TEST(BrickClickClips, AreResourcesUnderTheirPaths) {
    Resources resources;
    BrickClickClips::AddTo(resources);
    for (auto path : {BrickClickClips::SnapPaths[0], BrickClickClips::SnapPaths[1],
                      BrickClickClips::CarpetPaths[0]}) {
        SCOPED_TRACE(path);
        auto clip = resources.Load<AudioClip>(path);
        ASSERT_NE(clip, nullptr);
        EXPECT_FALSE(clip->samples.empty());
    }
}

class AudioSystemTest : public ::testing::Test {
protected:
    AudioSystemTest() {
        auto owned = std::make_unique<NullAudioBackend>();
        // Taken before the move, which leaves `owned` null. The system owns the back end from then
        // on, so this pointer is good only while the scene lives and keeps that back end.
        backend = owned.get();
        AudioSystem::Of(scene).SetBackend(std::move(owned));
        clip = std::make_shared<const AudioClip>(SynthesizeClick(BrickClickClips::Recipes()[0]));
    }

    Scene scene;
    LogCapture log;
    NullAudioBackend* backend = nullptr;
    std::shared_ptr<const AudioClip> clip;
};

TEST_F(AudioSystemTest, OneShotsAreRecordedInOrderWithPointAndVolume) {
    AudioSystem::Of(scene).PlayClipAtPoint(clip, {1, 2, 3});
    // The free function takes no scene, yet its sound must reach the same back end, after the
    // first one.
    PlayClipAtPoint(clip, {4, 5, 6}, 0.5f);
    ASSERT_EQ(backend->played.size(), 2u);
    EXPECT_EQ(backend->played[0].clip, clip);
    EXPECT_EQ(backend->played[0].clipName, "BrickSnap1");
    EXPECT_EQ(backend->played[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(backend->played[0].volume, 1.0f);
    EXPECT_EQ(backend->played[1].position, glm::vec3(4, 5, 6));
    EXPECT_EQ(backend->played[1].volume, 0.5f);
}

TEST_F(AudioSystemTest, VolumesAreClampedAndMissingClipsPlayNothing) {
    auto& audio = AudioSystem::Of(scene);
    audio.PlayClipAtPoint(clip, {}, 3.0f);
    audio.PlayClipAtPoint(clip, {}, -1.0f);
    // std::clamp would hand a NaN back unchanged, so the expected 0 takes separate handling. Plays
    // at volume 0 are still recorded, which is why the count is 3.
    audio.PlayClipAtPoint(clip, {}, std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(backend->played.size(), 3u);
    EXPECT_EQ(backend->played[0].volume, 1.0f);
    EXPECT_EQ(backend->played[1].volume, 0.0f);
    EXPECT_EQ(backend->played[2].volume, 0.0f);

    audio.PlayClipAtPoint(nullptr, {});
    EXPECT_EQ(backend->played.size(), 3u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "no clip"), 1);

    // No frame runs here: a listener set directly on the system is passed on at once.
    audio.SetListener({0, 1.7f, 0}, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(backend->listenerPosition, glm::vec3(0, 1.7f, 0));
}

TEST_F(AudioSystemTest, SourcesReachTheBackEndEveryFrameWithTheirObjectsAndEnd) {
    auto longClip = std::make_shared<AudioClip>();
    longClip->samples.assign(48000, 0.0f);  // one second
    GameObject* speaker = scene.CreateGameObject("Speaker");
    speaker->transform().SetPosition({3, 1, -2});
    auto* once = speaker->AddComponent<AudioSource>();
    once->clip = longClip;
    once->spatial = true;
    once->SetVolume(0.5f);
    once->Play();
    auto* looping = scene.CreateGameObject("Music")->AddComponent<AudioSource>();
    looping->clip = longClip;
    looping->loop = true;
    looping->Play();
    auto* listener = scene.CreateGameObject("Head")->AddComponent<AudioListener>();
    listener->transform().SetPosition({0, 1.6f, 0});

    scene.Frame(0.25f);
    ASSERT_EQ(backend->sources.size(), 2u);
    // Refers into the back end's own list, so it is read only before the next frame updates that
    // list.
    const SourceState& s = backend->sources[0];
    EXPECT_EQ(s.clip, longClip);
    EXPECT_TRUE(s.playing);
    EXPECT_TRUE(s.spatial);
    EXPECT_EQ(s.volume, 0.5f);
    EXPECT_EQ(s.position, glm::vec3(3, 1, -2));
    EXPECT_NE(s.id, backend->sources[1].id);
    EXPECT_EQ(backend->listenerPosition, glm::vec3(0, 1.6f, 0));
    EXPECT_FLOAT_EQ(once->time(), 0.25f);

    // Five frames of 0.25 s in all. The looping source has wrapped round its one-second clip, so
    // its time is 1.25 - 1 = 0.25 s.
    scene.RunFrames(4, 0.25f);  // 1.25 s: the clip that does not loop has ended
    EXPECT_FALSE(once->isPlaying());
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_NEAR(looping->time(), 0.25f, 1e-4f);

    looping->Pause();
    scene.Frame(0.25f);
    EXPECT_NEAR(looping->time(), 0.25f, 1e-4f) << "a paused source keeps its place";
    looping->SetEnabled(false);
    scene.Frame(0.1f);
    // The source that remains is the one that ended: it no longer plays, but its component is
    // still enabled, so it stays listed.
    EXPECT_EQ(backend->sources.size(), 1u) << "a disabled source is no longer played";
}

TEST(AudioSystem, WithoutABackEndSoundsAreDropped) {
    Scene scene;
    // The clip is empty but not null, so the missing back end is what is tested and not a missing
    // clip.
    auto clip = std::make_shared<const AudioClip>();
    // The free function never adds a system (it may be called from inside a system's hook).
    PlayClipAtPoint(clip, {1, 1, 1});
    EXPECT_EQ(scene.GetSystem<AudioSystem>(), nullptr);
    // Of() does add the system on first use, and later calls return that same one, as the last
    // check confirms.
    AudioSystem::Of(scene).PlayClipAtPoint(clip, {});
    EXPECT_EQ(AudioSystem::Of(scene).backend(), nullptr);
    EXPECT_EQ(&AudioSystem::Of(scene), scene.GetSystem<AudioSystem>());
}

}  // namespace
}  // namespace tessellon
