/*
 * Checks how device state travels through the input system. Keys, buttons, axes and tracked poses
 * are latched: a setter notes the change and the next scene frame makes it what the getters
 * report, so those tests set, step and then read. Vibration and haptic requests skip the latch and
 * can be read back at once. Bad figures are fed in along the way to see them clamped or refused.
 */
#include <limits>

#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "platform/input/input.h"

namespace tessellon {
namespace {

class InputTest : public ::testing::Test {
protected:
    void Step() { scene.Frame(1.0f / 72.0f); }
    Scene scene;
    // Declared after scene because members are initialised in order of declaration and this one
    // calls into scene.
    Input& input = scene.AddSystem<Input>();
};

TEST_F(InputTest, PressedAndReleasedHoldForExactlyOneFrame) {
    input.SetKey(Key::M, true);
    EXPECT_FALSE(input.GetKey(Key::M)) << "a change is seen from the next frame on";
    Step();
    EXPECT_TRUE(input.GetKeyDown(Key::M));
    EXPECT_TRUE(input.GetKey(Key::M));
    Step();
    // Down marks the change and not the state: the key is still held, but it was already held a
    // frame ago.
    EXPECT_FALSE(input.GetKeyDown(Key::M));
    EXPECT_TRUE(input.GetKey(Key::M));
    input.SetKey(Key::M, false);
    Step();
    EXPECT_TRUE(input.GetKeyUp(Key::M));
    EXPECT_FALSE(input.GetKey(Key::M));
    Step();
    EXPECT_FALSE(input.GetKeyUp(Key::M));
}

TEST_F(InputTest, ControllersAndMouseByRole) {
    input.SetControllerButton(Hand::Right, ControllerButton::Menu, true);
    input.SetIndexTrigger(Hand::Left, 0.7f);
    input.SetThumbstick(Hand::Left, {3.0f, -0.5f});
    input.SetMouseButton(MouseButton::Right, true);
    Step();
    EXPECT_TRUE(input.GetButtonDown(Hand::Right, ControllerButton::Menu));
    EXPECT_FALSE(input.GetButton(Hand::Left, ControllerButton::Menu));
    EXPECT_FLOAT_EQ(input.Controller(Hand::Left).indexTrigger, 0.7f);
    EXPECT_FLOAT_EQ(input.Controller(Hand::Left).thumbstick.x, 1.0f) << "axes are clamped";
    EXPECT_TRUE(input.GetMouseButtonDown(MouseButton::Right));
    // The release goes through the same latch as a press, so the up edges show for one frame after
    // the next step.
    input.ReleaseAll();
    Step();
    EXPECT_TRUE(input.GetButtonUp(Hand::Right, ControllerButton::Menu));
    EXPECT_TRUE(input.GetMouseButtonUp(MouseButton::Right));
    EXPECT_FLOAT_EQ(input.Controller(Hand::Left).indexTrigger, 0.0f);
}

TEST_F(InputTest, TrackedPosesAreLatchedCheckedAndKeptThroughReleaseAll) {
    EXPECT_FALSE(input.GetTrackedPose(TrackedNode::RightHand).tracked);
    // The first argument is w, so this is the identity rotation at length 2; normalising brings w
    // from 2 to 1.
    input.SetTrackedPose(TrackedNode::RightHand, {1, 2, 3}, glm::quat(2, 0, 0, 0));
    EXPECT_FALSE(input.GetTrackedPose(TrackedNode::RightHand).tracked) << "seen next frame";
    Step();
    const TrackedPose& pose = input.GetTrackedPose(TrackedNode::RightHand);
    EXPECT_TRUE(pose.tracked);
    EXPECT_EQ(pose.position, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(pose.rotation.w, 1.0f) << "rotations are normalised";
    EXPECT_EQ(pose.jumps, 0u);

    // A pose that is not a number, or a zero rotation, is refused and changes nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    input.SetTrackedPose(TrackedNode::RightHand, {nan, 0, 0}, glm::quat(1, 0, 0, 0));
    // The call before has a bad position with a good rotation, this one the reverse: a zero
    // quaternion has no length to divide by. A refused jump must not be counted either, hence
    // jumps is still 0 below.
    input.JumpTrackedPose(TrackedNode::RightHand, {0, 0, 0}, glm::quat(0, 0, 0, 0));
    input.ReleaseAll();
    Step();
    EXPECT_EQ(input.GetTrackedPose(TrackedNode::RightHand).position, glm::vec3(1, 2, 3));
    EXPECT_EQ(input.GetTrackedPose(TrackedNode::RightHand).jumps, 0u);

    input.JumpTrackedPose(TrackedNode::RightHand, {4, 5, 6}, glm::quat(1, 0, 0, 0));
    Step();
    EXPECT_EQ(input.GetTrackedPose(TrackedNode::RightHand).jumps, 1u);
    input.LoseTracking(TrackedNode::RightHand);
    Step();
    EXPECT_FALSE(input.GetTrackedPose(TrackedNode::RightHand).tracked);
}

TEST_F(InputTest, VibrationIsClampedAndTakesEffectAtOnce) {
    input.SetVibration(Hand::Left, 2.0f, -1.0f);
    EXPECT_FLOAT_EQ(input.GetVibration(Hand::Left).frequency, 1.0f);
    EXPECT_FLOAT_EQ(input.GetVibration(Hand::Left).amplitude, 0.0f);
    EXPECT_FLOAT_EQ(input.GetVibration(Hand::Right).amplitude, 0.0f);
}

TEST_F(InputTest, HapticRequestsArePlayedAndRecordedWithTheirFrame) {
    // Two steps come first so that the recorded frame is 2, which a counter left at its start
    // value could not give.
    Step();
    Step();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    input.RequestHaptics({Hand::Right, HapticRequest::Kind::Pulse, 0.5f, 0.25f, 0.1f});
    EXPECT_FLOAT_EQ(input.GetVibration(Hand::Right).amplitude, 0.25f) << "played at once";
    Step();
    // Out-of-range and non-finite figures are kept within what a motor takes.
    input.RequestHaptics(
        {Hand::Left, HapticRequest::Kind::Start, 3.0f, static_cast<float>(nan), -1.0f});
    // The stop carries an amplitude of 1 to show that it is ignored, both in the record and at the
    // motor.
    input.RequestHaptics({Hand::Right, HapticRequest::Kind::Stop, 1, 1, 1});
    // Held as a reference and read again after the loop below, so it has to go on showing the live
    // list.
    const auto& requests = input.hapticRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].frame, 2);
    EXPECT_FLOAT_EQ(requests[0].duration, 0.1f);
    EXPECT_EQ(requests[1].frame, 3);
    // A frequency of 3 is cut to 1, while the NaN amplitude and the duration of -1 both end as 0.
    EXPECT_FLOAT_EQ(requests[1].frequency, 1.0f);
    EXPECT_FLOAT_EQ(requests[1].amplitude, 0.0f);
    EXPECT_FLOAT_EQ(requests[1].duration, 0.0f);
    EXPECT_EQ(requests[2].kind, HapticRequest::Kind::Stop);
    EXPECT_FLOAT_EQ(requests[2].amplitude, 0.0f) << "a stop stills";
    EXPECT_FLOAT_EQ(input.GetVibration(Hand::Right).amplitude, 0.0f);

    // Only the latest are kept.
    for (std::size_t i = 0; i < Input::MaxHapticRequests + 5; ++i) {
        // The duration numbers the requests from 0 to MaxHapticRequests + 4, so the last one kept
        // tells whether the oldest were dropped or the newest.
        input.RequestHaptics({Hand::Left, HapticRequest::Kind::Pulse, 0, 0, static_cast<float>(i)});
    }
    EXPECT_EQ(requests.size(), Input::MaxHapticRequests);
    EXPECT_FLOAT_EQ(requests.back().duration, static_cast<float>(Input::MaxHapticRequests + 4));
}

}  // namespace
}  // namespace tessellon
