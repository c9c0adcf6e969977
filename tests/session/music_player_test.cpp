/*
 * Runs the music player, the metal collision sounds and the PC quality settings inside a real
 * Scene, with time moved by Scene::Frame and not by waiting. The music tests share a fixture that
 * puts an AudioSource and a player with three short songs on one object. The collision test calls
 * OnCollisionEnter by hand with chosen velocities, so it needs no physics step. The quality tests
 * fill in the component's fields while its object is inactive, then activate it and read back the
 * level, the fixed time step, the log and the render system.
 */
#include "session/music_player.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_source.h"
#include "platform/engine/scene.h"
#include "platform/physics/collision.h"
#include "platform/render/render_system.h"
#include "session/collision_sound.h"
#include "session/pc_quality_settings.h"

namespace tessellon {
namespace {

// The length follows from the sample count: a 3 s song is 3000 zero samples at 1000 a second. A
// new clip comes from each call, so comparing the pointers tells songs apart.
std::shared_ptr<const AudioClip> Clip(const char* name, float seconds) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->frequency = 1000;
    clip->samples.assign(static_cast<std::size_t>(seconds * 1000), 0.0f);
    return clip;
}

class MusicPlayerTest : public ::testing::Test {
protected:
    MusicPlayerTest() {
        GameObject* object = scene.CreateGameObject("MusicPlayer");
        // The player is not handed this source. The two only share the object, and the tests read
        // the source to see what the player did.
        source = object->AddComponent<AudioSource>();
        player = object->AddComponent<MusicPlayer>();
        player->songs = {Clip("a", 3), Clip("b", 3), Clip("c", 3)};
    }
    // Adds up 0.1 s frames until the sum reaches the given time. The sum is a float, so rounding
    // can add a frame at the end; the tests leave room for that in their times.
    void Play(float seconds) {
        for (float t = 0; t < seconds; t += 0.1f) scene.Frame(0.1f);
    }
    Scene scene;
    AudioSource* source = nullptr;
    MusicPlayer* player = nullptr;
};

// Off is the starting state: no clip is assigned while it lasts, and Resume does not count as
// switching the music on.
TEST_F(MusicPlayerTest, NothingPlaysUntilTheSettingSwitchesItOnAndResumeKeepsItSilent) {
    Play(1);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->clip, nullptr);
    player->Resume();  // after a join
    Play(1);
    EXPECT_FALSE(source->isPlaying());

    player->OnMusicToggle(true);
    scene.Frame(0.1f);
    ASSERT_NE(source->clip, nullptr) << "the first song starts in the first frame";
    EXPECT_TRUE(source->isPlaying());
    // The volume reaches the source inside the call, with no frame in between.
    player->OnMusicVolumeSet(0.05f);
    EXPECT_FLOAT_EQ(source->volume(), 0.05f);

    // Switching off pauses the source, so the Resume below has to look at the setting and not just
    // at the pause.
    player->OnMusicToggle(false);
    EXPECT_TRUE(source->isPaused());
    player->Resume();
    EXPECT_TRUE(source->isPaused()) << "disabled music stays paused";
}

TEST_F(MusicPlayerTest, TheNextSongStartsHalfASecondBeforeTheEndAndDiffers) {
    player->OnMusicToggle(true);
    scene.Frame(0.1f);
    const auto first = source->clip;
    // With the first frame this comes to about 2.4 s, short of the 2.5 s at which a 3 s song gives
    // way. The next 0.4 s goes past it.
    Play(2.3f);
    EXPECT_EQ(source->clip, first) << "2.3 s into a 3 s song";
    Play(0.4f);
    EXPECT_NE(source->clip, first) << "0.5 s before its end";
    // A pass is longer than the 2.5 s a song plays before the next takes over, so a change falls
    // inside it. Twenty passes make it likely that a pick which can repeat the current song shows
    // up.
    for (int i = 0; i < 20; ++i) {
        const auto before = source->clip;
        Play(2.6f);
        EXPECT_NE(source->clip, before);
    }
    player->Pause();
    const float position = player->playPosition();
    // Longer than the whole song, so time leaking into a paused player would move the position.
    Play(5);
    EXPECT_FLOAT_EQ(player->playPosition(), position) << "a paused song keeps its place";
}

// With a single song the next one cannot differ, so the player has to take the same one again.
// Three seconds is three times its length.
TEST_F(MusicPlayerTest, OneSongRepeats) {
    player->songs = {Clip("only", 1)};
    player->OnMusicToggle(true);
    Play(3);
    EXPECT_EQ(source->clip, player->songs[0]);
    EXPECT_TRUE(source->isPlaying());
}

TEST(CollisionSoundTest, MetalHitsPlayOnceAPairByTheirSpeed) {
    Scene scene;
    auto make = [&](const char* name, CollisionSound::Material material) {
        GameObject* object = scene.CreateGameObject(name);
        object->AddComponent<AudioSource>();
        auto* sound = object->AddComponent<CollisionSound>();
        sound->material = material;
        // The floor gets the metal clip too, so its silence at the end comes from its material and
        // not from an empty list.
        sound->metalOnMetalClips = {Clip("clank", 0.2f)};
        return sound;
    };
    CollisionSound* a = make("a", CollisionSound::Material::Metal);
    CollisionSound* b = make("b", CollisionSound::Material::Metal);
    CollisionSound* floor = make("floor", CollisionSound::Material::Floor);
    // Gives the components a first frame and moves the clock off zero before the first hit.
    scene.Frame(1.0f);
    // Reports the contact to one side only; the test calls it again with the two swapped for the
    // other side. The velocity lies along one axis, so its length is the speed.
    auto hit = [](CollisionSound* self, CollisionSound* other, float speed) {
        Collision collision;
        collision.gameObject = &other->gameObject();
        collision.relativeVelocity = {0, speed, 0};
        self->OnCollisionEnter(collision);
    };
    hit(a, b, 4);
    EXPECT_TRUE(a->source->isPlaying());
    // Speed 4 gives half volume. Speed 20 further down gives 1.0, where a straight line through
    // this point would give 2.5, so loudness stops at full.
    EXPECT_FLOAT_EQ(a->source->volume(), 0.5f);
    hit(b, a, 4);
    EXPECT_FALSE(b->source->isPlaying()) << "one sound for the pair";
    EXPECT_EQ(b->nextSoundTime(), a->nextSoundTime());
    // Stopped by hand, so that isPlaying tells whether the next hit starts a sound and not whether
    // the old clip is still running.
    a->source->Stop();
    scene.Frame(0.2f);
    hit(a, b, 4);
    EXPECT_FALSE(a->source->isPlaying()) << "within 0.3 s";
    // Now 0.4 s after the first sound. The refused hit at 0.2 s must not have restarted the 0.3 s
    // wait, or it would last until 0.5 s.
    scene.Frame(0.2f);
    hit(a, b, 20);
    EXPECT_TRUE(a->source->isPlaying());
    EXPECT_FLOAT_EQ(a->source->volume(), 1.0f);

    scene.Frame(1.0f);
    hit(floor, a, 4);
    EXPECT_FALSE(floor->source->isPlaying()) << "only metal on metal sounds";
    EXPECT_GT(floor->nextSoundTime(), scene.time().time) << "but the hit still counts";
}

// Android rows get level 0, plain eye scale, 72 steps a second and no download multiplier. Desktop
// rows take pcQualityLevel, and their rate goes by the headset model, with 90 for the empty name
// and for Index.
TEST(QualitySettingsTest, LevelPhysicsRateAndDownloadBatchFollowThePlatform) {
    struct Case {
        bool android;
        const char* model;
        int level;
        float eyeScale;
        int rate;
        std::int32_t downloadMultiplier;
    };
    constexpr std::int32_t desktop = PCQualitySettings::DesktopDownloadSpeedMultiplier;
    const Case cases[] = {
        {true, "Quest", 0, 1.0f, 72, 1},           {true, "Oculus Quest 2", 0, 1.0f, 72, 1},
        {false, "Rift DK1", 2, 1.5f, 60, desktop}, {false, "Rift DK2", 2, 1.5f, 75, desktop},
        {false, "Rift S", 2, 1.5f, 80, desktop},   {false, "", 2, 1.5f, 90, desktop},
        {false, "Index", 2, 1.5f, 90, desktop}};
    for (const Case& c : cases) {
        Scene scene;
        LogCapture log;
        GameObject* object = scene.CreateGameObject("Quality");
        // Inactive until platform and level are set, because activation applies them: the checks
        // follow it without a frame. The log capture is already in place by then to catch the
        // line.
        object->SetActive(false);
        auto* quality = object->AddComponent<PCQualitySettings>();
        quality->platform = {c.android, c.model};
        quality->pcQualityLevel = 2;
        object->SetActive(true);
        EXPECT_EQ(quality->qualityLevel(), c.level) << c.model;
        EXPECT_FLOAT_EQ(quality->eyeTextureScale(), c.eyeScale) << c.model;
        EXPECT_EQ(quality->downloadSpeedMultiplier(), c.downloadMultiplier) << c.model;
        EXPECT_FLOAT_EQ(scene.time().fixedDeltaTime, 1.0f / static_cast<float>(c.rate)) << c.model;
        EXPECT_TRUE(log.Contains("Device is " + std::string(c.model) + ", framerate is " +
                                 std::to_string(c.rate)));
    }
}

TEST(QualitySettingsTest, TheRendererDrawsAtTheChosenLevelFromTheFirstFrame) {
    struct Case {
        DevicePlatform platform;
        int antiAliasing;
        int samples;
        float renderScale;
    };
    const Case cases[] = {
        {{false, ""}, 0, 2, 1.0f},        // the desktop window: level 2, its own size
        {{false, "Rift S"}, 0, 2, 1.5f},  // a headset on the PC: its eyes drawn finer
        {{true, "Quest"}, 0, 1, 1.0f},    // the standalone headset: level 0
        {{false, "Index"}, 8, 8, 1.5f},   // anti-aliasing set: replaces the level's samples
    };
    for (const Case& c : cases) {
        Scene scene;
        LogCapture log;
        RenderSystem& render = RenderSystem::Of(scene);
        GameObject* object = scene.CreateGameObject("Quality");
        object->SetActive(false);
        auto* quality = object->AddComponent<PCQualitySettings>();
        quality->platform = c.platform;
        quality->pcQualityLevel = 2;
        quality->antiAliasing = c.antiAliasing;
        object->SetActive(true);
        // Level 5 has 8 samples, as the end of this test shows, so if it were still in force after
        // the frame, the rows expecting 1 or 2 samples would fail.
        render.SetQualityLevel(5);  // the composition's default, set after the component
        scene.Frame(0.02f);
        EXPECT_EQ(render.quality().msaaSamples, c.samples) << c.platform.headsetModel;
        EXPECT_FLOAT_EQ(render.quality().renderScale, c.renderScale) << c.platform.headsetModel;
    }
    // The change at run time, in a fresh scene: no frame runs between ChangeQuality and the
    // checks.
    Scene scene;
    RenderSystem& render = RenderSystem::Of(scene);
    auto* quality = scene.CreateGameObject("Quality")->AddComponent<PCQualitySettings>();
    scene.Frame(0.02f);
    quality->ChangeQuality(5);
    EXPECT_EQ(quality->qualityLevel(), 5);
    EXPECT_EQ(render.quality().msaaSamples, 8) << "a change reaches the renderer at once";
}

}  // namespace
}  // namespace tessellon
