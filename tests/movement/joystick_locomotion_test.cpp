// The head's path for given sticks: speed by setting, direction by the head, the dead zone,
// flying and the floor, and the counters the tutorial watches.
#include <cmath>
#include <limits>
#include <utility>

#include "tests/movement/movement_fixture.h"

namespace tessellon::testing {
namespace {

// Sets the thumbsticks, lets frames pass and compares how far the player's root has moved with the
// speed the setting should give. The fixture's setting of 0.5 makes that 1.5 m/s walking and 1 m/s
// flying. Input arrives through the simulated sticks and the tracked head pose, so dead zone, head
// direction and flying are tested together as one path. NaN serves both as a stick value and as a
// setting, and has to act as 0 in either place.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class LocomotionTest : public MovementTest {};

TEST_F(LocomotionTest, TheHeadsPathFollowsTheSticksInTheDirectionTheHeadFaces) {
    struct Case {
        const char* name;
        glm::vec2 left, right;
        glm::vec3 headEuler;
        glm::vec3 velocity;  // metres a second
    };
    // Looking 60 degrees down leaves the horizontal part of the gaze, 1.5 * cos 60 = 0.75 m/s, and
    // the walk must not sink.
    const float down = WalkSpeed * std::cos(glm::radians(60.0f));
    // A left stick at 0.1 on both axes moves nothing by itself. With the right stick half up it
    // counts in full: 0.1 * 1.5 = 0.15 m/s along x and z, beside 0.5 m/s upward. In the last case
    // a NaN on one axis must not spoil the other axis of the same stick.
    const Case cases[] = {
        {"forward", {0, 1}, {0, 0}, {0, 0, 0}, {0, 0, WalkSpeed}},
        {"sideways", {1, 0}, {0, 0}, {0, 0, 0}, {WalkSpeed, 0, 0}},
        {"forward, facing +x", {0, 1}, {0, 0}, {0, 90, 0}, {WalkSpeed, 0, 0}},
        {"looking down slows the walk", {0, 1}, {0, 0}, {60, 0, 0}, {0, 0, down}},
        {"left stick inside the dead zone", {0.1f, 0.1f}, {0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"flying lets the small left stick count",
         {0.1f, 0.1f},
         {0, 0.5f},
         {0, 0, 0},
         {0.1f * WalkSpeed, 0.5f * FlySpeed, 0.1f * WalkSpeed}},
        {"fly up", {0, 0}, {0, 1}, {0, 0, 0}, {0, FlySpeed, 0}},
        {"turning is not flying", {0, 0}, {0.9f, 0}, {0, 0, 0}, {0, 0, 0}},
        {"a value that is not finite reads 0", {NaN, 1}, {0, NaN}, {0, 0, 0}, {0, 0, WalkSpeed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Root, origin and head return to the same start, since a position or heading left by the
        // previous case would change the direction measured.
        root().SetPosition(glm::vec3(0.0f));
        origin().SetLocalPositionAndRotation(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        PutHead({0, 1.6f, 0}, c.headEuler);
        const glm::vec3 before = root().position();
        Sticks(c.left, c.right);
        // These frames make up one second, so the distance moved can be compared directly with a
        // velocity.
        Step(72);
        const glm::vec3 moved = root().position() - before;
        Sticks({0, 0});
        Step();
        EXPECT_NEAR(moved.x, c.velocity.x, 1e-3f);
        EXPECT_NEAR(moved.y, c.velocity.y, 1e-3f);
        EXPECT_NEAR(moved.z, c.velocity.z, 1e-3f);
    }
}

TEST_F(LocomotionTest, TheSpeedSettingScalesTheWalk) {
    // Outside 0..1 it walks as the settings store will keep it.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f},
                                             {4.0f, 1.0f}, {-1.0f, 0.0f},  {NaN, 0.0f}};
    for (const auto& [setting, asStored] : cases) {
        moving.locomotion->SetMovementSpeedSetting(setting);
        const glm::vec3 before = root().position();
        Hold({0, 1}, {0, 0}, 1.0f);
        // The full setting walks 3 m in the second: 0.25 gives 0.75 m, 4 is held to 1 and gives 3
        // m, -1 and NaN give none.
        EXPECT_NEAR(root().position().z - before.z, 3.0f * asStored, 1e-3f) << setting;
    }
}

TEST_F(LocomotionTest, FlyingDownStopsAtTheLowestHeadHeightAndUpStillWorks) {
    Hold({0, 0}, {0, -1}, 2.5f);
    const float lowest = head().position().y;
    EXPECT_GE(lowest, moving.locomotion->minY);
    // The head may stop up to one frame's travel above minY, so the test allows that margin
    // instead of asking for minY itself.
    EXPECT_LT(lowest, moving.locomotion->minY + FlySpeed * FrameTime + 1e-4f);
    Hold({0, 0}, {0, -1}, 0.5f);
    EXPECT_FLOAT_EQ(head().position().y, lowest) << "no further down";
    Hold({0, 0}, {0, 1}, 0.5f);
    EXPECT_NEAR(head().position().y, lowest + 0.5f * FlySpeed, 1e-3f);
}

TEST_F(LocomotionTest, TheTutorialsCountersCountFramesOfSidewaysAndVerticalInputModulo50) {
    Sticks({0.5f, 0}, {0, 0.05f});  // the right stick inside the dead zone still counts
    Step(60);
    // 60 counted frames modulo 50 leave 10. The next seven frames must leave both counters there.
    EXPECT_EQ(moving.locomotion->lateralMovementIndex, 10);
    EXPECT_EQ(moving.locomotion->verticalMovementIndex, 10);
    Sticks({0.005f, 1}, {0.9f, 0});  // forward and turning are neither
    Step(7);
    EXPECT_EQ(moving.locomotion->lateralMovementIndex, 10);
    EXPECT_EQ(moving.locomotion->verticalMovementIndex, 10);
}

TEST_F(LocomotionTest, SwitchedOffItMovesNothing) {
    moving.locomotion->SetEnabled(false);
    const glm::vec3 before = root().position();
    // Both sticks are pushed, so neither the walking nor the flying part may still act. The
    // comparison below is exact, without a tolerance.
    Hold({0, 1}, {0, 1}, 0.5f);
    EXPECT_EQ(root().position(), before);
}

}  // namespace
}  // namespace tessellon::testing
