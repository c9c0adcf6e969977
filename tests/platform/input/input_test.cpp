#include <gtest/gtest.h>

#include "platform/engine/scene.h"
#include "platform/input/input.h"

namespace tessellon {
namespace {

class InputTest : public ::testing::Test {
protected:
    void Step() { scene.Frame(1.0f / 72.0f); }
    Scene scene;
    Input& input = scene.AddSystem<Input>();
};

TEST_F(InputTest, PressedAndReleasedHoldForExactlyOneFrame) {
    input.SetKey(Key::M, true);
    EXPECT_FALSE(input.GetKey(Key::M)) << "a change is seen from the next frame on";
    Step();
    EXPECT_TRUE(input.GetKeyDown(Key::M));
    EXPECT_TRUE(input.GetKey(Key::M));
    Step();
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
    input.ReleaseAll();
    Step();
    EXPECT_TRUE(input.GetButtonUp(Hand::Right, ControllerButton::Menu));
    EXPECT_TRUE(input.GetMouseButtonUp(MouseButton::Right));
    EXPECT_FLOAT_EQ(input.Controller(Hand::Left).indexTrigger, 0.0f);
}

}  // namespace
}  // namespace tessellon
