/*
 * Drives a scene frame by frame and checks when coroutine sequences started on a component resume,
 * stop and let go of what they hold. Host writes events with their frame number into a trace, so
 * one comparison shows both order and frame. On an active object, starting a sequence runs its
 * body at once as far as the first wait that does not already hold; a frame then goes through
 * update, waiting sequences, late update and end-of-frame waits. Further tests count running
 * sequences and shared-pointer references around stops and endings.
 */
#include <stdexcept>

#include "tests/platform/engine/scene_fixture.h"

namespace tessellon::testing {
namespace {

// Entries read as what@frame, such as next@2. Both frame callbacks write too, so a resumed
// sequence can be placed before or after them within one frame.
struct Host : Component {
    std::vector<std::string> trace;
    int64_t Frame() const { return time().frameCount; }
    void Mark(const std::string& what) { trace.push_back(what + "@" + std::to_string(Frame())); }
    void Update() override { trace.push_back("update@" + std::to_string(Frame())); }
    void LateUpdate() override { trace.push_back("late@" + std::to_string(Frame())); }
};

class SequenceTest : public SceneTest {
protected:
    Host* host = scene.CreateGameObject("host")->AddComponent<Host>();
};

TEST_F(SequenceTest, RunsAtOnceToItsFirstWaitThenResumesAfterUpdates) {
    auto seq = [](Host* h) -> Sequence {
        h->Mark("begin");
        co_await NextFrame{};
        h->Mark("next");
        // Counted from the frame in which the wait begins: reached in frame 2, it ends in frame 2
        // + 3 = 5.
        co_await WaitFrames{3};
        h->Mark("plus3");
    };
    Step();  // frame 1
    host->trace.clear();
    SequenceHandle handle = host->StartSequence(seq(host));
    EXPECT_EQ(host->trace, (std::vector<std::string>{"begin@1"}));
    host->trace.clear();
    Step();  // frame 2
    EXPECT_EQ(host->trace, (std::vector<std::string>{"update@2", "next@2", "late@2"}));
    Step(2);
    EXPECT_TRUE(handle.IsRunning());
    Step();  // frame 5
    EXPECT_EQ(host->trace.back(), "late@5");
    EXPECT_EQ(host->trace[host->trace.size() - 2], "plus3@5");
    EXPECT_TRUE(handle.IsFinished());
    EXPECT_FALSE(handle.WasStopped());
}

TEST_F(SequenceTest, WaitsOnGameTimeConditionsAndTheEndOfTheFrame) {
    bool flag = false;
    // The closure captures by reference and the coroutine reads flag through it after suspending,
    // so seq has to stay a named local that outlives each resume; a temporary closure would be
    // gone by then.
    auto seq = [&](Host* h) -> Sequence {
        co_await WaitSeconds{0.05};
        h->Mark("seconds");
        co_await WaitUntil{[&] { return flag; }};
        h->Mark("until");
        co_await EndOfFrame{};
        h->Mark("eof");
        co_await EndOfFrame{};
        h->Mark("eof2");
    };
    host->StartSequence(seq(host));
    scene.Frame(0.02f);  // t = 0.02
    scene.Frame(0.02f);  // t = 0.04
    EXPECT_TRUE(host->trace.empty() || host->trace.back() != "seconds@2");
    // The wait began at t = 0, so 0.05 s is first passed in the third frame, at 0.06.
    scene.Frame(0.02f);  // t = 0.06
    auto has = [&](const std::string& s) {
        return std::find(host->trace.begin(), host->trace.end(), s) != host->trace.end();
    };
    EXPECT_TRUE(has("seconds@3"));
    EXPECT_FALSE(has("until@3"));
    flag = true;
    host->trace.clear();
    scene.Frame(0.02f);
    // An end-of-frame wait begun during the frame ends in that same frame, after late update. The
    // second one begins at the end of frame 4 and so lasts until the end of frame 5.
    EXPECT_EQ(host->trace, (std::vector<std::string>{"update@4", "until@4", "late@4", "eof@4"}));
    scene.Frame(0.02f);
    EXPECT_EQ(host->trace.back(), "eof2@5");
}

TEST_F(SequenceTest, WaitUntilThatAlreadyHoldsContinuesAtOnce) {
    auto seq = [](Host* h) -> Sequence {
        co_await WaitUntil{[] { return true; }};
        h->Mark("through");
    };
    host->StartSequence(seq(host));
    EXPECT_EQ(host->trace, (std::vector<std::string>{"through@0"}));
}

TEST_F(SequenceTest, AwaitingAnotherSequenceResumesInTheFrameItEnds) {
    auto child = [](Host* h) -> Sequence {
        co_await WaitFrames{2};
        h->Mark("child-done");
        // The yield suspends the child for one more frame and leaves a value that the handle still
        // gives out after the child has ended.
        co_yield std::string("answer");
    };
    std::string seen;
    auto parent = [&](Host* h) -> Sequence {
        SequenceHandle c = h->StartSequence(child(h));
        co_await c;
        h->Mark("parent-resumed");
        seen = *c.LastValueAs<std::string>();
    };
    host->StartSequence(parent(host));
    Step(2);
    EXPECT_EQ(host->trace.back(), "late@2");
    Step();
    // The child yields at frame 2 and ends at frame 3; the parent continues right then.
    auto it = std::find(host->trace.begin(), host->trace.end(), "parent-resumed@3");
    EXPECT_NE(it, host->trace.end());
    EXPECT_EQ(seen, "answer");
}

TEST_F(SequenceTest, AwaitingASequenceDirectlyRunsItOnTheSameOwner) {
    auto inner = [](Host* h) -> Sequence {
        h->Mark("inner");
        co_return;
    };
    auto outer = [&](Host* h) -> Sequence {
        co_await inner(h);
        h->Mark("outer");
    };
    host->StartSequence(outer(host));
    EXPECT_EQ(host->trace, (std::vector<std::string>{"inner@0", "outer@0"}));
}

TEST_F(SequenceTest, StopsWhenTheOwnerIsDeactivatedOrDestroyed) {
    int ticks = 0;
    auto forever = [&]() -> Sequence {
        for (;;) {
            ++ticks;
            co_await NextFrame{};
        }
    };
    SequenceHandle a = host->StartSequence(forever());
    Step(2);
    // One tick at the start and one in each of two frames: 1 + 2 = 3.
    EXPECT_EQ(ticks, 3);
    host->gameObject().SetActive(false);
    EXPECT_TRUE(a.IsFinished());
    EXPECT_TRUE(a.WasStopped());
    host->gameObject().SetActive(true);
    Step(2);
    EXPECT_EQ(ticks, 3) << "a stopped sequence never comes back";

    SequenceHandle b = host->StartSequence(forever());
    scene.Destroy(&host->gameObject());
    Step();
    EXPECT_TRUE(b.IsFinished());
    // Taken after a full frame since Destroy, so the test leaves open whether b ticks in that
    // frame and demands only that none follows.
    const int after = ticks;
    Step(3);
    EXPECT_EQ(ticks, after);
}

TEST_F(SequenceTest, StartingOnAnInactiveObjectRunsNothing) {
    int ran = 0;
    auto seq = [&]() -> Sequence {
        ++ran;
        co_return;
    };
    host->gameObject().SetActive(false);
    // The body is not entered at all, while on an active object ++ran would happen inside this
    // call. The caller gets a finished handle.
    SequenceHandle h = host->StartSequence(seq());
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(h.IsFinished());
    EXPECT_EQ(log.Count(LogLevel::Error, "inactive"), 1);
}

TEST_F(SequenceTest, AnExceptionEndsOnlyThatSequence) {
    int other = 0;
    auto bad = []() -> Sequence {
        co_await NextFrame{};
        throw std::runtime_error("sequence failed");
    };
    auto good = [&]() -> Sequence {
        // Ticks at the start and in frames 1 and 2 make 3; frame 3 only leaves the loop. The count
        // is reached only if the throw in frame 1 does not hold this sequence up.
        for (int i = 0; i < 3; ++i) {
            ++other;
            co_await NextFrame{};
        }
    };
    SequenceHandle b = host->StartSequence(bad());
    host->StartSequence(good());
    Step(3);
    EXPECT_TRUE(b.IsFinished());
    EXPECT_EQ(other, 3);
    ASSERT_EQ(log.Count(LogLevel::Exception, "sequence failed"), 1);
    EXPECT_NE(log.Lines().back().where.find("Host"), std::string::npos);
}

TEST_F(SequenceTest, StopSequenceFromInsideItselfEndsAtTheNextWait) {
    int after = 0;
    SequenceHandle self;
    auto seq = [&](Host* h) -> Sequence {
        // This wait is needed: self is assigned only when StartSequence returns, and the body runs
        // up to its first wait inside that call. Stopping any earlier would pass an empty handle.
        co_await NextFrame{};
        // The body runs on after the stop until the next co_await and is not resumed from there,
        // so after stays 0.
        h->StopSequence(self);
        co_await NextFrame{};
        ++after;
    };
    self = host->StartSequence(seq(host));
    Step(3);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(self.WasStopped());
}

TEST_F(SequenceTest, ManyWaitingSequencesAllResume) {
    int done = 0;
    auto seq = [&](int frames) -> Sequence {
        co_await WaitFrames{frames};
        ++done;
    };
    // i % 5 + 1 spreads the waits over 1 to 5 frames, 20 sequences on each, so five steps are just
    // enough.
    for (int i = 1; i <= 100; ++i) host->StartSequence(seq(i % 5 + 1));
    Step(5);
    EXPECT_EQ(done, 100);
    EXPECT_EQ(scene.sequences().runningCount(), 0u);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

TEST_F(SceneTest, AWaitConditionOwnsItsCapturesExactlyOnce) {
    // A condition that captures a shared pointer is kept while the sequence waits and released
    // once when it goes on: a compiler that destroys co_await temporaries twice fails here.
    struct Owner : Component {};
    auto* owner = scene.CreateGameObject("owner")->AddComponent<Owner>();
    auto value = std::make_shared<int>(0);
    bool done = false;
    // Pointer and flag come in as parameters, which live in the coroutine frame, so nothing here
    // depends on the closure.
    auto seq = [](std::shared_ptr<int> v, bool* d) -> Sequence {
        co_await WaitUntil{[v] { return *v > 0; }};
        co_await WaitWhile{[v] { return *v < 2; }};
        *d = true;
    };
    owner->StartSequence(seq(value, &done));
    Step();
    EXPECT_GE(value.use_count(), 2) << "the waiting condition holds its capture";
    *value = 1;
    // With 1 the first wait ends (1 > 0) and the second holds (1 < 2); the value 2 below lets the
    // body finish.
    Step();
    *value = 2;
    Step();
    EXPECT_TRUE(done);
    EXPECT_EQ(value.use_count(), 1);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

TEST_F(SequenceTest, SequencesResumeInStartOrderWhileManyEndAroundThem) {
    // Most end early (the runner then compacts its tables); the rest must go on in the order
    // they were started, whatever they wait for.
    std::vector<int> order;
    bool gate = false;
    auto brief = []() -> Sequence { co_await NextFrame{}; };
    auto lasting = [&](int id, double seconds, int frames) -> Sequence {
        co_await WaitSeconds{seconds};
        co_await WaitFrames{frames};
        co_await WaitUntil{[&] { return gate; }};
        order.push_back(id);
        co_await EndOfFrame{};
        order.push_back(1000 + id);
    };
    auto seq = [&](int id) {
        if (id % 10 != 0) return brief();
        // Some wait for a time, some for frames, before all wait for the gate.
        return id % 20 == 0 ? lasting(id, 0.02, 0) : lasting(id, 0, 2);
    };
    // Ids 0, 10, ... 290 make 30 lasting sequences; the other 270 end after one frame.
    for (int id = 0; id < 300; ++id) host->StartSequence(seq(id));
    EXPECT_EQ(scene.sequences().runningCount(), 300u);
    Step(2);
    EXPECT_EQ(scene.sequences().runningCount(), 30u);
    EXPECT_TRUE(order.empty());
    gate = true;
    Step();
    std::vector<int> expected;
    for (int id = 0; id < 300; id += 10) expected.push_back(id);
    // The 1000 + id entries follow all the plain ids, because end-of-frame waits are met only
    // after every waiting sequence has passed the gate.
    for (int id = 0; id < 300; id += 10) expected.push_back(1000 + id);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(scene.sequences().runningCount(), 0u);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

TEST_F(SceneTest, AStoppedSequenceLetsGoOfItsWaitConditionAtOnce) {
    struct Owner : Component {};
    auto* owner = scene.CreateGameObject("owner")->AddComponent<Owner>();
    auto value = std::make_shared<int>(0);
    auto seq = [](std::shared_ptr<int> v) -> Sequence {
        co_await WaitUntil{[v] { return *v > 0; }};
    };
    // Among many others still waiting, so that nothing is compacted yet.
    auto idle = []() -> Sequence { co_await WaitSeconds{100}; };
    for (int i = 0; i < 200; ++i) owner->StartSequence(idle());
    SequenceHandle handle = owner->StartSequence(seq(value));
    Step();
    EXPECT_GE(value.use_count(), 2) << "the waiting condition holds its capture";
    owner->StopSequence(handle);
    // The test gives up its own handle before counting, so the check does not depend on what a
    // handle may keep.
    handle = SequenceHandle();
    EXPECT_EQ(value.use_count(), 1);
    Step();
    EXPECT_EQ(scene.sequences().runningCount(), 200u);
}

}  // namespace
}  // namespace tessellon::testing
