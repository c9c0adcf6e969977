/*
 * Tests for the small helpers around the menus and the session: the screen fade, the choice of the
 * pointing hand, the error message kept across a scene reload, and the page a new menu opens on.
 * They share a scene that is stepped by hand at 72 frames per second, so durations can be checked
 * as exact frame counts. Input is simulated, and the log is captured so that error reports can be
 * counted.
 */
#include <gtest/gtest.h>

#include "platform/audio/audio_source.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/render/mesh_renderer.h"
#include "session/controller_button_input.h"
#include "session/loading_error.h"
#include "session/menu_companions.h"
#include "session/screen_fade_provider.h"

namespace tessellon {
namespace {

class SessionCompanionsTest : public ::testing::Test {
protected:
    void Step(int frames = 1) { scene.RunFrames(frames, 1.0f / 72.0f); }

    Scene scene;
    // Bound to the system added to the scene, so it must stay declared after the scene.
    Input& input = scene.AddSystem<Input>();
    LogCapture log;
};

// An empty component; the fades need one to run on.
struct Host : Component {};

TEST_F(SessionCompanionsTest, FadeCoversTheViewIn101FramesAndSilencesTheMusic) {
    GameObject* cube = scene.CreateGameObject("cube");
    // The fade is given only the music and finds the cube by this tag.
    cube->SetTag("LoadingCube");
    auto* renderer = cube->AddComponent<MeshRenderer>();
    renderer->SetEnabled(false);
    renderer->material().SetColor(Color{0.2f, 0.3f, 0.4f, 0.0f});
    auto* music = scene.CreateGameObject("music")->AddComponent<AudioSource>();
    music->SetVolume(0.8f);
    auto* host = scene.CreateGameObject("host")->AddComponent<Host>();

    SequenceHandle fade = host->StartSequence(ScreenFadeProvider::Fade(music));
    // Checked before any frame has run: starting the sequence already enables the renderer.
    EXPECT_TRUE(renderer->enabled());
    int frames = 0;
    // The cap of 500 turns a fade that never ends into a failed count instead of a hang.
    while (fade.IsRunning() && frames < 500) {
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 101);
    EXPECT_GT(renderer->material().color().a, 0.98f);
    // Only the alpha may change; the cube keeps its own colour.
    EXPECT_FLOAT_EQ(renderer->material().color().r, 0.2f);
    EXPECT_FLOAT_EQ(music->volume(), 0.0f);

    SequenceHandle unfade = host->StartSequence(ScreenFadeProvider::Unfade(music, 0.6f, true));
    frames = 0;
    float midway = -1;
    while (unfade.IsRunning() && frames < 500) {
        Step();
        // Frame 50 is about half of 101, so the volume should be near half of the 0.6 target.
        if (++frames == 50) midway = music->volume();
    }
    EXPECT_EQ(frames, 101);
    EXPECT_NEAR(midway, 0.3f, 0.02f);
    EXPECT_FLOAT_EQ(music->volume(), 0.6f);
    EXPECT_LT(renderer->material().color().a, 0.02f);
    EXPECT_TRUE(renderer->enabled()) << "the session manager disables it after a join";
}

TEST_F(SessionCompanionsTest, FadeWithoutALoadingCubeStillEndsAndSaysWhy) {
    auto* host = scene.CreateGameObject("host")->AddComponent<Host>();
    SequenceHandle fade = host->StartSequence(ScreenFadeProvider::Fade(nullptr));
    // The same 101 frames as a normal fade, so code waiting for the end is not held up by a
    // missing cube or null music.
    Step(101);
    EXPECT_TRUE(fade.IsFinished());
    // Exactly one error, not one for each frame.
    EXPECT_EQ(log.Count(LogLevel::Error, "LoadingCube"), 1);
}

TEST_F(SessionCompanionsTest, MenuPointerFollowsTheOtherHandsTrigger) {
    GameObject* left = scene.CreateGameObject("left");
    GameObject* right = scene.CreateGameObject("right");
    auto* pointer = scene.CreateGameObject("input")->AddComponent<ControllerButtonInput>();
    pointer->leftMenuHand = left;
    pointer->rightMenuHand = right;
    Step();
    EXPECT_TRUE(left->activeSelf());
    EXPECT_FALSE(right->activeSelf());

    input.SetIndexTrigger(Hand::Left, 0.9f);  // the hand that already points: nothing
    Step();
    EXPECT_EQ(pointer->activeController(), Hand::Left);
    // Released first, so that only the right trigger is down when the hand changes.
    input.SetIndexTrigger(Hand::Left, 0.0f);
    input.SetIndexTrigger(Hand::Right, 0.6f);
    Step();
    EXPECT_EQ(pointer->activeController(), Hand::Right);
    EXPECT_FALSE(left->activeSelf());
    EXPECT_TRUE(right->activeSelf());
    input.SetIndexTrigger(Hand::Right, 0.0f);
    input.SetMouseButton(MouseButton::Right, true);
    Step();
    EXPECT_EQ(pointer->activeController(), Hand::Left) << "the right mouse button switches";
    // The button is still held; reacting to it again would switch back to the right hand.
    Step();
    EXPECT_EQ(pointer->activeController(), Hand::Left) << "only when pressed, not while held";
}

TEST_F(SessionCompanionsTest, LoadingErrorSurvivesAReload) {
    // The error is reached through static calls, not the scene, so one left by another test is
    // cleared first and this one is cleared at the end.
    LoadingError::ClearError();
    scene.SetComposition([](Scene& s) { s.CreateGameObject("menu"); });
    scene.Compose();
    LoadingError::SetError("Disconnected from room");
    scene.Reload();
    Step();
    // An assertion that stops the test, since the next line dereferences the result.
    ASSERT_TRUE(LoadingError::GetError());
    EXPECT_EQ(*LoadingError::GetError(), "Disconnected from room");
    LoadingError::ClearError();
    EXPECT_FALSE(LoadingError::GetError());
}

TEST_F(SessionCompanionsTest, NewMenuStartsOnTheMainPage) {
    GameObject* main = scene.CreateGameObject("main");
    GameObject* options = scene.CreateGameObject("options");
    // Main starts hidden and options is left as created, so both pages have to be put right by the
    // component.
    main->SetActive(false);
    auto* init = scene.CreateGameObject("init")->AddComponent<InitializeNewMenu>();
    init->mainMenu = main;
    init->optionsMenu = options;
    Step();
    EXPECT_TRUE(main->activeSelf());
    EXPECT_FALSE(options->activeSelf());
}

}  // namespace
}  // namespace tessellon
