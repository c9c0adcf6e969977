/*
 * Follows trigger events as a volume on a moving body enters, stays in and leaves a static box.
 * Each test places the probe, steps the world and compares the recorded event strings, including
 * their order. Moving the probe reports nothing by itself until a step runs, while disabling or
 * destroying a side reports the exit at once. Since events pile up in one list, tests clear it
 * between phases.
 */
#include <functional>
#include <stdexcept>

#include "tests/platform/physics/physics_fixture.h"

namespace tessellon::testing {
namespace {

// A moving body carrying a trigger volume, and a static solid it passes through.
class TriggerTest : public PhysicsTest {
public:
    // The volume is a child of the probe, so it starts over x = 0.8 to 1.2, clear of the wall at
    // -0.2 to 0.2. Gravity is off so that the body stays where the test puts it.
    void SetUp() override {
        wall = Box("wall", {0, 0, 0}, glm::vec3(0.2f));
        probe = scene.CreateGameObject("probe");
        probe->transform().SetPosition({1, 0, 0});
        body = probe->AddComponent<Rigidbody>();
        body->SetUseGravity(false);
        volume = Box("volume", {0, 0, 0}, glm::vec3(0.2f), true, &probe->transform());
        Record(wall);
        Record(volume);
    }

    void MoveProbe(float x) { probe->transform().SetPosition({x, 0, 0}); }

    GameObject* wall = nullptr;
    GameObject* probe = nullptr;
    GameObject* volume = nullptr;
    Rigidbody* body = nullptr;
};

TEST_F(TriggerTest, EnterStayExitAcrossSteps) {
    Step();
    EXPECT_TRUE(events.empty());
    // At 0.1 the volume covers x = -0.1 to 0.3 and overlaps the wall.
    MoveProbe(0.1f);
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{"wall.Enter(volume)", "volume.Enter(wall)"}));
    events.clear();
    Step(2);
    EXPECT_EQ(events, (std::vector<std::string>{"wall.Stay(volume)", "volume.Stay(wall)",
                                                "wall.Stay(volume)", "volume.Stay(wall)"}));
    events.clear();
    MoveProbe(1);
    // Two steps, but one exit per side: the second step has no pair left to report.
    Step(2);
    EXPECT_EQ(events, (std::vector<std::string>{"wall.Exit(volume)", "volume.Exit(wall)"}));
}

// The probe has the body but no collider of its own. It hears about the wall on behalf of its
// child, while the wall is told of the volume and not of the probe.
TEST_F(TriggerTest, TheBodysObjectHearsItsChildVolumes) {
    Record(probe);
    MoveProbe(0);
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{"wall.Enter(volume)", "volume.Enter(wall)",
                                                "probe.Enter(wall)"}));
}

TEST_F(TriggerTest, DisablingOrDestroyingEndsThePairWithAnExit) {
    struct Case {
        const char* name;
        std::function<void(TriggerTest&)> end;
    } cases[] = {
        {"collider disabled",
         [](TriggerTest& t) { t.volume->GetComponent<BoxCollider>()->SetEnabled(false); }},
        {"parent deactivated", [](TriggerTest& t) { t.probe->SetActive(false); }},
        {"object destroyed",
         [](TriggerTest& t) {
             // Destruction waits for the end of a frame, so a frame of zero length carries it out
             // here.
             t.scene.Destroy(t.probe);
             t.scene.Frame(0.0f);
         }},
        {"other side disabled",
         [](TriggerTest& t) { t.wall->GetComponent<BoxCollider>()->SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves its objects disabled or destroyed, so the scene is reloaded and SetUp
        // called again to build a new wall and probe. The step and the clear come first to keep
        // anything left from the previous case out of this one's events.
        scene.Reload();
        Step();
        events.clear();
        SetUp();
        MoveProbe(0);
        Step();
        ASSERT_EQ(events.size(), 2u);
        events.clear();
        c.end(*this);
        // The exit comes at once (the ended side's own components are disabled by then).
        ASSERT_FALSE(events.empty());
        EXPECT_TRUE(std::find(events.begin(), events.end(), "wall.Exit(volume)") != events.end() ||
                    std::find(events.begin(), events.end(), "volume.Exit(wall)") != events.end());
        const size_t afterEnd = events.size();
        Step(2);
        EXPECT_EQ(events.size(), afterEnd) << "nothing more after the exit";
        EXPECT_EQ(world.stats().triggerPairs, 0);
    }
}

TEST_F(TriggerTest, ReEnabledColliderEntersAgain) {
    MoveProbe(0);
    Step();
    auto* collider = volume->GetComponent<BoxCollider>();
    collider->SetEnabled(false);
    collider->SetEnabled(true);
    // Drops the exit that disabling sent at once. What the step then reports must be a fresh enter
    // and not a stay, although the collider was off for no step at all.
    events.clear();
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{"wall.Enter(volume)", "volume.Enter(wall)"}));
}

// Uses the base fixture, so no body exists in the scene. Moving a volume through its transform
// does not make it count as able to move.
TEST_F(PhysicsTest, StaticVolumesNeverReportEachOther) {
    Record(Box("a", {0, 0, 0}, glm::vec3(0.2f), true));
    Record(Box("b", {0.05f, 0, 0}, glm::vec3(0.2f), true));
    Record(Box("solid", {0, 0.05f, 0}, glm::vec3(0.2f)));
    GameObject* moved = Box("moved", {3, 0, 0}, glm::vec3(0.2f), true);
    Record(moved);
    Step();
    moved->transform().SetPosition({0, 0, 0});  // moved, but still without a body
    Step(3);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(world.stats().triggerPairs, 0);
}

TEST_F(TriggerTest, TwoVolumesReportWhenOneCanMove) {
    wall->GetComponent<BoxCollider>()->SetIsTrigger(true);
    MoveProbe(0);
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{"wall.Enter(volume)", "volume.Enter(wall)"}));
}

TEST_F(TriggerTest, IgnoredLayersAndColliderPairsDoNotReport) {
    wall->SetLayer(5);
    volume->SetLayer(6);
    world.IgnoreLayerCollision(5, 6);
    MoveProbe(0);
    Step();
    EXPECT_TRUE(events.empty());
    world.IgnoreLayerCollision(5, 6, false);
    // The layer rule is lifted and the pair rule set with no step between, so there is no step in
    // which neither blocks the pair. This shows that each rule is enough alone.
    world.IgnoreCollision(*wall->GetComponent<BoxCollider>(), *volume->GetComponent<BoxCollider>());
    Step();
    EXPECT_TRUE(events.empty());
    world.IgnoreCollision(*wall->GetComponent<BoxCollider>(), *volume->GetComponent<BoxCollider>(),
                          false);
    // The boxes have overlapped all along, yet lifting the last rule gives an enter for each side.
    Step();
    EXPECT_EQ(events.size(), 2u);
}

// Disables the collider it touches when told of it, and throws on the next event.
class Disabler : public Component {
public:
    // Ends the pair from inside the delivery of its own enter event, so the exit is sent while
    // enters are still being handed out.
    void OnTriggerEnter(Collider& other) override { other.SetEnabled(false); }
    void OnTriggerExit(Collider&) override { throw std::runtime_error("exit handler failed"); }
};

TEST_F(TriggerTest, HandlersMayEndPairsAndThrow) {
    wall->AddComponent<Disabler>();
    MoveProbe(0);
    Step();
    // The wall's handlers run first: the recorder hears the enter, the disabler ends the pair at
    // once, so the volume side hears the exit and never the enter. The throwing exit handler is
    // logged and the others still run.
    EXPECT_EQ(events, (std::vector<std::string>{"wall.Enter(volume)", "wall.Exit(volume)",
                                                "volume.Exit(wall)"}));
    EXPECT_EQ(log.Count(LogLevel::Exception, "exit handler failed"), 1);
    EXPECT_EQ(world.stats().triggerPairs, 0);
    // The volume's collider stays disabled, so a further step finds no pair and adds nothing.
    Step();
    EXPECT_EQ(events.size(), 3u);
}

}  // namespace
}  // namespace tessellon::testing
