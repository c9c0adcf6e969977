// Controller vibration: pulses and open-ended vibration as the input system records and plays
// them.
#include "snapping/haptics_manager.h"
#include "platform/engine/log.h"
#include "tests/snapping/hands_fixture.h"

namespace tessellon::testing {
namespace {

using HapticsManagerTest = HandsTest;

// Calls the haptics manager and reads back both the requests recorded by the input system and the
// vibration each hand feels as frames pass. A pulse ends by itself, while a started vibration
// needs EndHaptics.
TEST_F(HapticsManagerTest, APulseVibratesTheChosenHandsForItsDuration) {
    HapticsManager* haptics = HapticsManager::GetInstance();
    ASSERT_EQ(haptics, hands.haptics) << "found by its tag";
    // Removes anything recorded earlier, so the sizes below count this test's requests alone.
    input->ClearHapticRequests();
    haptics->PlayHaptics(0.5f, 0.25f, 0.1f, true, false);
    ASSERT_EQ(input->hapticRequests().size(), 1u);
    const HapticRequest pulse = input->hapticRequests().back();
    EXPECT_EQ(pulse.hand, Hand::Right);
    EXPECT_EQ(pulse.kind, HapticRequest::Kind::Pulse);
    EXPECT_FLOAT_EQ(pulse.frequency, 0.5f);
    EXPECT_FLOAT_EQ(pulse.amplitude, 0.25f);
    EXPECT_FLOAT_EQ(pulse.duration, 0.1f);
    EXPECT_FLOAT_EQ(input->GetVibration(Hand::Right).amplitude, 0.25f);
    EXPECT_FLOAT_EQ(input->GetVibration(Hand::Left).amplitude, 0.0f);
    const double start = scene.time().time;
    ASSERT_TRUE(StepUntil([&] { return input->GetVibration(Hand::Right).amplitude == 0; }));
    // The end is noticed on a frame boundary, hence a tolerance of two frames.
    EXPECT_NEAR(scene.time().time - start, 0.1, 2 * FrameTime);

    // Overlapping pulses know nothing of each other: the first to end stills both hands.
    haptics->PlayHaptics(1, 1, 0.05f, true, true);
    haptics->PlayHaptics(1, 0.8f, 0.5f, true, false);
    // One from the first pulse, two from the pulse on both hands, one from the last.
    EXPECT_EQ(input->hapticRequests().size(), 4u) << "one request per hand per pulse";
    // Past the 0.05 s pulse but well inside the 0.5 s one, which would otherwise still shake the
    // right hand.
    Step(static_cast<int>(0.1f / FrameTime));
    EXPECT_FLOAT_EQ(input->GetVibration(Hand::Right).amplitude, 0.0f);
    EXPECT_FLOAT_EQ(input->GetVibration(Hand::Left).amplitude, 0.0f);
}

TEST_F(HapticsManagerTest, StartLastsUntilEndAndBothAreLogged) {
    HapticsManager* haptics = HapticsManager::GetInstance();
    haptics->StartHaptics(0.25f, 0.75f, false, true);
    Step(30);
    EXPECT_FLOAT_EQ(input->GetVibration(Hand::Left).amplitude, 0.75f);
    EXPECT_FLOAT_EQ(input->GetVibration(Hand::Left).frequency, 0.25f);
    haptics->EndHaptics(false, true);
    EXPECT_FLOAT_EQ(input->GetVibration(Hand::Left).amplitude, 0.0f);
    // The log puts amplitude before frequency, the reverse of the argument order.
    EXPECT_TRUE(log.Contains("Playing @ 0.75,0.25"));
    EXPECT_TRUE(log.Contains("Stopping"));
    const auto& requests = input->hapticRequests();
    ASSERT_GE(requests.size(), 2u);
    // The list was not cleared here, so the last two entries are checked and not the total.
    EXPECT_EQ(requests[requests.size() - 2].kind, HapticRequest::Kind::Start);
    EXPECT_EQ(requests.back().kind, HapticRequest::Kind::Stop);
}

}  // namespace
}  // namespace tessellon::testing
