/*
 * Tests the small frame-driven helpers: waiting for frames or a condition, sequences that hand
 * back a value, and finding a single component in a scene. Frames are run by hand through Step, so
 * the expected frame numbers are exact and do not depend on the real clock. The static helpers are
 * not told which object serves them, so a test first creates the object they are to find, or
 * leaves it out to see the failure.
 */
#include <gtest/gtest.h>

#include "common/coroutine_with_data.h"
#include "common/scene_singleton.h"
#include "common/wait.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {
namespace {

class CommonTest : public ::testing::Test {
protected:
    void Step(int frames = 1) { scene.RunFrames(frames, 1.0f / 60.0f); }
    Scene scene;
    LogCapture log;
};

TEST_F(CommonTest, WaitForFramesRunsAfterExactlyThatManyFrames) {
    scene.CreateGameObject("Waiter")->AddComponent<Wait>();
    // -1 means the action has not run yet, a value no frame count takes.
    int64_t ranAt = -1;
    Wait::ForFrames(3, [&] { ranAt = scene.time().frameCount; });
    Step(2);
    EXPECT_EQ(ranAt, -1);
    Step();
    EXPECT_EQ(ranAt, 3);

    int immediate = 0;
    Wait::ForFrames(0, [&] { ++immediate; });
    // Zero frames runs the action inside the call itself, with no Step in between.
    EXPECT_EQ(immediate, 1);
}

TEST_F(CommonTest, WaitUntilRunsInTheFirstFrameTheConditionHolds) {
    Wait* wait = scene.CreateGameObject("Waiter")->AddComponent<Wait>();
    bool ready = false;
    int64_t ranAt = -1;
    wait->UntilInstance([&] { return ready; }, [&] { ranAt = scene.time().frameCount; });
    Step(4);
    ready = true;
    Step();
    // The condition is false in frames 1 to 4 and turns true between frames, so frame 5 is the
    // first that can see it.
    EXPECT_EQ(ranAt, 5);
}

TEST_F(CommonTest, WaitWithoutAWaiterLogsAndDoesNothing) {
    int ran = 0;
    Wait::ForFrames(1, [&] { ++ran; });
    Step(2);
    EXPECT_EQ(ran, 0);
    // Two frames pass but there is one error, so the failure is reported for the call and not
    // again in each frame.
    EXPECT_EQ(log.Count(LogLevel::Error, "Waiter"), 1);
}

TEST_F(CommonTest, AThrowingActionIsLoggedAndTheWaiterKeepsWorking) {
    scene.CreateGameObject("Waiter")->AddComponent<Wait>();
    int ran = 0;
    // Both actions fall due in the same frame, with the throwing one queued first, so an escaping
    // exception would take the second down with it.
    Wait::ForFrames(1, [] { throw std::runtime_error("action failed"); });
    Wait::ForFrames(1, [&] { ++ran; });
    Step();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(log.Count(LogLevel::Exception, "action failed"), 1);
}

struct Owner : Component {};

// The coroutine keeps a copy of the pointer, not of the int, so the counter must outlive the
// sequence.
Sequence Request(int* steps) {
    co_yield std::string("first");
    ++*steps;
    co_await WaitFrames{2};
    co_yield std::string("answer");
}

TEST_F(CommonTest, CoroutineWithDataKeepsTheLastYieldedValue) {
    Owner* owner = scene.CreateGameObject("owner")->AddComponent<Owner>();
    int steps = 0;
    std::string seen;
    int64_t doneAt = -1;
    // The closure needs a name that outlives the sequence: a coroutine lambda reaches its captures
    // through the closure object, and a temporary one would be gone by the time it resumes.
    auto caller = [&]() -> Sequence {
        CoroutineWithData cd(*owner, Request(&steps));
        co_await cd.coroutine;
        doneAt = scene.time().frameCount;
        seen = *cd.ResultAs<std::string>();
    };
    owner->StartSequence(caller());
    Step(5);
    EXPECT_EQ(seen, "answer");
    EXPECT_EQ(steps, 1);
    // One frame for each of the two yields and two for the wait make four.
    EXPECT_EQ(doneAt, 4);
}

struct Service : Component {};

TEST_F(CommonTest, SingletonIsFoundAgainAfterItsObjectIsDestroyed) {
    GameObject* first = scene.CreateGameObject("svc");
    first->SetTag("Service");
    first->AddComponent<Service>();
    Service* found = SceneSingleton<Service>::ByTag("Service");
    ASSERT_NE(found, nullptr);
    scene.Destroy(first);
    Step();
    // The destroyed service must not come back as a stale pointer. This miss is not remembered
    // either, or the second service would not be found below.
    EXPECT_EQ(SceneSingleton<Service>::ByTag("Service"), nullptr);
    GameObject* second = scene.CreateGameObject("svc");
    second->SetTag("Service");
    Service* again = second->AddComponent<Service>();
    EXPECT_EQ(SceneSingleton<Service>::ByTag("Service"), again);
}

// A type of its own gives this test a separate SceneSingleton instantiation, so nothing remembered
// for the other services leaks in.
struct OnceService : Component {};

TEST_F(CommonTest, FindOnceRemembersThatNothingWasFound) {
    using S = SceneSingleton<OnceService>;
    EXPECT_EQ(S::ByType(S::Policy::FindOnce), nullptr);
    scene.CreateGameObject("late")->AddComponent<OnceService>();
    // The service exists by now, but the earlier miss stands for this scene. That is the price of
    // FindOnce for a service created late.
    EXPECT_EQ(S::ByType(S::Policy::FindOnce), nullptr);
    Scene other;  // a new scene searches afresh
    OnceService* inOther = other.CreateGameObject("x")->AddComponent<OnceService>();
    EXPECT_EQ(S::ByType(S::Policy::FindOnce), inOther);
}

struct ReloadedService : Component {};

// A reload keeps the scene (and its id) but destroys every object and composes them again: the
// services made by the new composition must be found, whichever way they are looked for.
TEST_F(CommonTest, SingletonIsFoundInTheSceneComposedAgainAfterAReload) {
    using S = SceneSingleton<ReloadedService>;
    ReloadedService* composed = nullptr;
    // The function runs on Compose and again on Reload, and each run overwrites composed, so the
    // pointer follows the newest service.
    scene.SetComposition([&](Scene& s) {
        GameObject* go = s.CreateGameObject("svc");
        go->SetTag("Reloaded");
        composed = go->AddComponent<ReloadedService>();
    });
    scene.Compose();
    for (S::Policy policy : {S::Policy::FindOnce, S::Policy::FindAgainWhenGone}) {
        SCOPED_TRACE(policy == S::Policy::FindOnce ? "FindOnce" : "FindAgainWhenGone");
        // This lookup fills the remembered result, which the reload then makes stale. Without it
        // the checks below would test a first search.
        ASSERT_EQ(S::ByTag("Reloaded", policy), composed);
        scene.Reload();
        Step();
        ASSERT_NE(composed, nullptr);
        EXPECT_EQ(S::ByTag("Reloaded", policy), composed);
        EXPECT_EQ(S::ByType(policy), composed);
    }
}

}  // namespace
}  // namespace tessellon

namespace tessellon {
namespace {

TEST_F(CommonTest, WaitUntilKeepsCapturedStateAliveUntilItRuns) {
    scene.CreateGameObject("Waiter")->AddComponent<Wait>();
    auto flag = std::make_shared<bool>(false);
    auto ran = std::make_shared<int>(0);
    Wait::Until([flag] { return *flag; }, [ran] { ++*ran; });
    Step(2);
    *flag = true;
    Step();
    EXPECT_EQ(*ran, 1);
    // A count of 1 leaves just the test's own pointer, so the waiter has let go of both functions
    // and their captures after running them.
    EXPECT_EQ(flag.use_count(), 1);
    EXPECT_EQ(ran.use_count(), 1);
}

}  // namespace
}  // namespace tessellon
