/*
 * Feeds a scene frames of chosen length and checks how many fixed steps each one runs, what the
 * time values read inside and after them, and in which order systems and components are called.
 * The components and systems defined here write down their calls, and the tests compare those
 * records. One test builds its own scene, because it needs control of the clock from before the
 * scene exists.
 */
#include "tests/platform/engine/scene_fixture.h"

namespace tessellon::testing {
namespace {

// Times are recorded inside the step because they read differently once the frame has gone on to
// its updates.
struct FixedCounter : Component {
    int fixed = 0;
    int updates = 0;
    std::vector<double> fixedTimes;
    std::vector<float> fixedDeltas;
    void FixedUpdate() override {
        ++fixed;
        fixedTimes.push_back(time().time);
        fixedDeltas.push_back(time().deltaTime);
    }
    void Update() override { ++updates; }
};

TEST_F(SceneTest, FixedStepsFollowTheAccumulator) {
    scene.SetFixedDeltaTime(0.02f);
    auto* c = scene.CreateGameObject("c")->AddComponent<FixedCounter>();
    // 0.03 s frames: steps at 0.02, 0.04, 0.06 (two in the second frame), 0.08, ...
    std::vector<int> perFrame;
    // One step leaves 0.01 s over; the next frame raises that to 0.04 s, which is exactly two
    // steps, and the pattern repeats.
    for (int i = 0; i < 6; ++i) {
        const int before = c->fixed;
        scene.Frame(0.03f);
        perFrame.push_back(c->fixed - before);
    }
    EXPECT_EQ(perFrame, (std::vector<int>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(c->updates, 6);
    ASSERT_GE(c->fixedTimes.size(), 3u);
    EXPECT_NEAR(c->fixedTimes[2], 0.06, 1e-6) << "time reads the fixed time inside a step";
    EXPECT_FLOAT_EQ(c->fixedDeltas[0], 0.02f);
    EXPECT_NEAR(scene.time().time, 0.18, 1e-6);
    EXPECT_FLOAT_EQ(scene.time().deltaTime, 0.03f);
    EXPECT_EQ(scene.time().frameCount, 6);
}

TEST_F(SceneTest, ALongFrameCountsAsTheMaximumDeltaTime) {
    scene.SetFixedDeltaTime(0.02f);
    scene.SetMaximumDeltaTime(0.1f);
    auto* c = scene.CreateGameObject("c")->AddComponent<FixedCounter>();
    scene.Frame(5.0f);
    // The 5 s frame counts as 0.1 s, and 0.1 / 0.02 gives 5 steps instead of 250.
    EXPECT_EQ(c->fixed, 5);
    EXPECT_FLOAT_EQ(scene.time().deltaTime, 0.1f);
}

TEST(SceneClockTest, RealtimeComesFromTheClock) {
    ManualClock clock;
    clock.Advance(100);
    // The clock already reads 100 here, so a startup time of 2.5 shows that the scene counts from
    // its own creation.
    Scene scene(&clock);
    clock.Advance(2.5);
    scene.Frame(0.01f);
    EXPECT_DOUBLE_EQ(scene.time().realtimeSinceStartup, 2.5);
    EXPECT_NEAR(scene.time().time, 0.01, 1e-9);
}

struct CountingSystem : SceneSystem {
    std::vector<std::string>* calls;
    explicit CountingSystem(std::vector<std::string>* c) : calls(c) {}
    void BeginFrame(Scene&) override { calls->push_back("begin"); }
    void FixedStep(Scene&, float) override { calls->push_back("fixed"); }
    void Render(Scene&) override { calls->push_back("render"); }
};

TEST_F(SceneTest, SystemsHookIntoTheFrameInOrder) {
    std::vector<std::string> calls;
    scene.SetFixedDeltaTime(0.02f);
    scene.AddSystem<CountingSystem>(&calls);
    scene.CreateGameObject("r")->AddComponent<Recorder>(&calls, "r");
    // Drops whatever was recorded while the component was being added, so the list holds the frame
    // alone.
    calls.clear();
    scene.Frame(0.02f);
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "r.Start", "r.FixedUpdate", "fixed",
                                               "r.Update", "r.LateUpdate", "render"}));
    EXPECT_NE(scene.GetSystem<CountingSystem>(), nullptr);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

struct AddsASystem : SceneSystem {
    int* began;
    explicit AddsASystem(int* b) : began(b) {}
    void BeginFrame(Scene& scene) override {
        ++*began;
        // The check limits this to one addition, made while the scene is in the middle of its
        // BeginFrame calls.
        if (!scene.GetSystem<CountingSystem>()) {
            // Static because the added system keeps the pointer and goes on using it after this
            // hook has returned.
            static std::vector<std::string> calls;
            scene.AddSystem<CountingSystem>(&calls);
        }
    }
};

TEST_F(SceneTest, ASystemAddedByAHookIsSafe) {
    int began = 0;
    scene.AddSystem<AddsASystem>(&began);
    Step(3);
    EXPECT_EQ(began, 3);
    EXPECT_NE(scene.GetSystem<CountingSystem>(), nullptr);
}

}  // namespace
}  // namespace tessellon::testing
