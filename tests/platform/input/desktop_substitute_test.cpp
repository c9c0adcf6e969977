/*
 * Feeds made-up keyboard, mouse, wheel and focus events to DesktopSubstitute and checks what comes
 * out as controller state in Input and as poses of the head and hand transforms. Events go in
 * through HandleEvent; a scene frame then carries them to Input and the transforms, so most checks
 * follow a Frame() call. The substitute's own values, such as yaw, pointer capture and held-brick
 * distance, are also read straight after an event. Mouse look and mouse buttons need the pointer
 * captured first, which is why several tests begin with Capture().
 */
#include "platform/input/desktop_substitute.h"

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tessellon {
namespace {

InputEvent KeyEvent(Key key, bool down) {
    InputEvent e;
    e.type = InputEvent::Type::Key;
    e.key = key;
    e.down = down;
    return e;
}
InputEvent MouseEvent(MouseButton button, bool down) {
    InputEvent e;
    e.type = InputEvent::Type::MouseButton;
    e.button = button;
    e.down = down;
    return e;
}
InputEvent Move(float dx, float dy) {
    InputEvent e;
    e.type = InputEvent::Type::MouseMove;
    e.delta = {dx, dy};
    return e;
}
// Focus events reuse the down flag: true for gained, false for lost.
InputEvent Focus(bool gained) {
    InputEvent e;
    e.type = InputEvent::Type::Focus;
    e.down = gained;
    return e;
}

class DesktopSubstituteTest : public ::testing::Test {
protected:
    // Input is added first because the substitute is built with a reference to it. The transforms
    // are not handed to the substitute; the tests only read them to see where it has put them.
    DesktopSubstituteTest() : scene(&clock) {
        input = &scene.AddSystem<Input>();
        substitute = &scene.AddSystem<DesktopSubstitute>(*input);
        GameObject* rig = scene.CreateGameObject("VRRig");
        head = &scene.CreateGameObject("Head", &rig->transform())->transform();
        head->SetLocalPosition({0, 1.6f, 0});
        left = &scene.CreateGameObject("LeftController", &rig->transform())->transform();
        right = &scene.CreateGameObject("RightController", &rig->transform())->transform();
    }
    void Frame() { scene.Frame(1.0f / 72.0f); }
    // The first click only captures the pointer and is not passed on as a button. Releasing it
    // here leaves the left button up, so a later press counts as a new one.
    void Capture() {
        substitute->HandleEvent(MouseEvent(MouseButton::Left, true));
        substitute->HandleEvent(MouseEvent(MouseButton::Left, false));
    }

    ManualClock clock;
    Scene scene;
    Input* input = nullptr;
    DesktopSubstitute* substitute = nullptr;
    Transform* head = nullptr;
    Transform* left = nullptr;
    Transform* right = nullptr;
};

TEST_F(DesktopSubstituteTest, EveryButtonRoleOfBothHandsIsReachedByItsKeyAndItsAlternative) {
    // Without this, the first left-button binding would be used up by capturing the pointer.
    Capture();
    Frame();
    for (const DesktopBinding& b : DesktopSubstitute::Bindings()) {
        for (Key key : {b.key, b.alternative}) {
            // Key::Count means no key. Such an entry is skipped only if the binding has no mouse
            // button either; otherwise the mouse button is pressed in its place.
            if (key == Key::Count && b.mouse == MouseButton::Count) continue;
            SCOPED_TRACE(b.what);
            auto press = [&](bool down) {
                substitute->HandleEvent(key != Key::Count ? KeyEvent(key, down)
                                                          : MouseEvent(b.mouse, down));
            };
            press(true);
            Frame();
            // The reference is read again after the release below, so it has to show the live
            // state and not a snapshot of this frame.
            const ControllerState& c = input->Controller(b.hand);
            switch (b.role) {
                case DesktopBinding::Role::Button:
                    EXPECT_TRUE(input->GetButtonDown(b.hand, b.button));
                    // The near touch is expected with every button except Menu, where it must be
                    // absent.
                    EXPECT_EQ(input->GetButton(b.hand, ControllerButton::ThumbNearTouch),
                              b.button != ControllerButton::Menu)
                        << "the thumb rests near what it presses";
                    break;
                case DesktopBinding::Role::Trigger:
                    // A key has no travel, so the analogue value jumps straight to 1. The near
                    // touch and the trigger button must come with it, for game code that reads
                    // those instead.
                    EXPECT_EQ(c.indexTrigger, 1.0f);
                    EXPECT_TRUE(input->GetButton(b.hand, ControllerButton::IndexNearTouch));
                    EXPECT_TRUE(input->GetButtonDown(b.hand, ControllerButton::IndexTrigger));
                    break;
                case DesktopBinding::Role::Grip:
                    EXPECT_EQ(c.grip, 1.0f);
                    EXPECT_TRUE(input->GetButton(b.hand, ControllerButton::Grip));
                    break;
                case DesktopBinding::Role::StickUp:
                    EXPECT_EQ(c.thumbstick, glm::vec2(0, 1));
                    break;
                case DesktopBinding::Role::StickDown:
                    EXPECT_EQ(c.thumbstick, glm::vec2(0, -1));
                    break;
                case DesktopBinding::Role::StickLeft:
                    EXPECT_EQ(c.thumbstick, glm::vec2(-1, 0));
                    break;
                case DesktopBinding::Role::StickRight:
                    EXPECT_EQ(c.thumbstick, glm::vec2(1, 0));
                    break;
            }
            // The other hand is untouched.
            const Hand other = b.hand == Hand::Left ? Hand::Right : Hand::Left;
            EXPECT_EQ(input->Controller(other).buttons.none(), true);
            EXPECT_EQ(input->Controller(other).thumbstick, glm::vec2(0));
            // Released before the next key is tried, so that no two bindings add up, such as stick
            // up and stick down cancelling out.
            press(false);
            Frame();
            EXPECT_TRUE(c.buttons.none());
            EXPECT_EQ(c.thumbstick, glm::vec2(0));
            EXPECT_EQ(c.indexTrigger + c.grip, 0.0f);
        }
    }
}

TEST_F(DesktopSubstituteTest, NamedKeysStayReadableAsThemselves) {
    // No capture is needed for keys: these are sent while the pointer is still free.
    for (Key key : {Key::B, Key::T, Key::M, Key::L}) {
        substitute->HandleEvent(KeyEvent(key, true));
        Frame();
        EXPECT_TRUE(input->GetKeyDown(key));
        if (key == Key::B)
            EXPECT_TRUE(input->GetButton(Hand::Left, ControllerButton::IndexTrigger))
                << "B is the picker";
        // No frame follows here; the release is taken in by the next Frame(), together with the
        // next key's press.
        substitute->HandleEvent(KeyEvent(key, false));
    }
    Capture();
    substitute->HandleEvent(MouseEvent(MouseButton::Right, true));
    Frame();
    EXPECT_TRUE(input->GetMouseButtonDown(MouseButton::Right)) << "the menu pointer";
}

TEST_F(DesktopSubstituteTest, MouseLookTurnsTheHeadInTheSameFrameOnlyWhileCaptured) {
    substitute->HandleEvent(Move(100, 0));
    Frame();
    EXPECT_EQ(substitute->yaw(), 0.0f) << "an uncaptured pointer does not look";

    // The button is still held during this frame, so the checks show that the capturing press
    // itself is swallowed, both as a mouse button and as the right trigger.
    substitute->HandleEvent(MouseEvent(MouseButton::Left, true));
    Frame();
    EXPECT_FALSE(input->GetMouseButton(MouseButton::Left)) << "the capturing click only captures";
    EXPECT_FALSE(input->GetButton(Hand::Right, ControllerButton::IndexTrigger));
    substitute->HandleEvent(MouseEvent(MouseButton::Left, false));

    substitute->HandleEvent(Move(750, 0));  // 90 degrees to the right
    Frame();
    // Forward is +z at yaw 0, so a quarter turn to the right brings it to +x.
    const glm::vec3 forward = head->rotation() * glm::vec3(0, 0, 1);
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(head->position().y, 1.6f, 1e-5f) << "the head turns in place";
    EXPECT_GT(right->position().x - head->position().x, -0.01f);
    // Facing +x, the right side points to -z, so the right hand must now have the smaller z.
    EXPECT_LT(right->position().z, left->position().z) << "the hands turned with the head";
    EXPECT_GT((right->position() - head->position()).x, 0.2f) << "and float in front of it";

    // Moving the mouse up gives a negative y and a negative pitch. The huge move would go round
    // many times, so only a clamp can give exactly -89.
    substitute->HandleEvent(Move(0, -100000));
    Frame();
    EXPECT_EQ(substitute->pitch(), -89.0f) << "the look stops short of straight up";

    substitute->HandleEvent(KeyEvent(Key::Escape, true));
    EXPECT_FALSE(substitute->pointerCaptured());
    // Escape has freed the pointer, so this move must be ignored: yaw stays at 90 instead of
    // reaching 180.
    substitute->HandleEvent(Move(750, 0));
    EXPECT_NEAR(substitute->yaw(), 90.0f, 1e-3f);
}

TEST_F(DesktopSubstituteTest, FocusLossReleasesEveryHeldKeyAndButtonAndPausesInput) {
    Capture();
    for (Key key : {Key::Q, Key::E, Key::W, Key::B, Key::T})
        substitute->HandleEvent(KeyEvent(key, true));
    substitute->HandleEvent(MouseEvent(MouseButton::Left, true));
    substitute->HandleEvent(MouseEvent(MouseButton::Right, true));
    Frame();
    // Makes sure the grip really was held; otherwise the zero expected after the focus loss would
    // prove nothing.
    ASSERT_EQ(input->Controller(Hand::Right).grip, 1.0f);

    substitute->HandleEvent(Focus(false));
    Frame();
    for (Hand hand : {Hand::Left, Hand::Right}) {
        EXPECT_TRUE(input->Controller(hand).buttons.none());
        EXPECT_EQ(input->Controller(hand).grip, 0.0f) << "no brick stays gripped";
        EXPECT_EQ(input->Controller(hand).thumbstick, glm::vec2(0));
        // The loss must show up as a release in that frame, so that code waiting for the button to
        // go up lets go of the brick.
        EXPECT_TRUE(input->GetButtonUp(hand, ControllerButton::Grip));
    }
    EXPECT_FALSE(input->GetKey(Key::T)) << "push-to-talk ends";
    EXPECT_FALSE(input->GetMouseButton(MouseButton::Right));
    EXPECT_FALSE(substitute->pointerCaptured());

    substitute->HandleEvent(KeyEvent(Key::E, true));
    Frame();
    EXPECT_FALSE(input->GetKey(Key::E)) << "nothing reaches the game while unfocused";

    // Back in focus, a key released while away does not stay down, and new presses count.
    substitute->HandleEvent(Focus(true));
    substitute->HandleEvent(KeyEvent(Key::Q, false));
    // E was last pressed while unfocused and never released. The press must still count as new, so
    // the ignored one may not have left E marked as down.
    substitute->HandleEvent(KeyEvent(Key::E, true));
    Frame();
    EXPECT_TRUE(input->GetButton(Hand::Right, ControllerButton::Grip));
    EXPECT_FALSE(input->GetButton(Hand::Left, ControllerButton::Grip));
}

TEST_F(DesktopSubstituteTest, AHeldBrickMovesOutWithTheWheelAndTurnsInWholeAndFineSteps) {
    InputEvent wheel;
    wheel.type = InputEvent::Type::Wheel;
    wheel.delta = {0, 3};
    substitute->HandleEvent(wheel);
    // Wheel steps take effect inside HandleEvent, so no frame is run in this test.
    EXPECT_NEAR(substitute->heldBrickDistance(), 3 * DesktopSubstitute::WheelStep, 1e-6f);
    // Both ends of the range are overshot by far, so exact equality shows a clamp at 0 here and at
    // MaxHeldDistance below.
    wheel.delta = {0, -1000};
    substitute->HandleEvent(wheel);
    EXPECT_EQ(substitute->heldBrickDistance(), 0.0f) << "never behind the hand";
    wheel.delta = {0, 1000};
    substitute->HandleEvent(wheel);
    EXPECT_EQ(substitute->heldBrickDistance(), DesktopSubstitute::MaxHeldDistance);

    // R, V and Y turn about the y, x and z axes. Alt reverses the direction, Control swaps the
    // 90-degree step for the fine one, and the last case shows that they combine, here with the
    // right-hand modifier keys.
    struct Case {
        Key key;
        std::vector<Key> modifiers;
        glm::vec3 axis;
        float degrees;
    } cases[] = {
        {Key::R, {}, {0, 1, 0}, 90},
        {Key::V, {}, {1, 0, 0}, 90},
        {Key::Y, {}, {0, 0, 1}, 90},
        {Key::R, {Key::LeftAlt}, {0, 1, 0}, -90},
        {Key::V, {Key::LeftControl}, {1, 0, 0}, DesktopSubstitute::FineStepDegrees},
        {Key::Y,
         {Key::RightControl, Key::RightAlt},
         {0, 0, 1},
         -DesktopSubstitute::FineStepDegrees},
    };
    // Each step turns on from where the last one left the wrist.
    glm::quat before = substitute->heldBrickTurn();
    // A quaternion and its negative are the same rotation, so w may be 1 or -1 when there is no
    // turn; hence the absolute value.
    EXPECT_NEAR(std::abs(before.w), 1.0f, 1e-6f) << "level at the start";
    for (const Case& c : cases) {
        // Only a label for failure messages; it shows the right letter as long as Key numbers its
        // letters in order from A at 0.
        SCOPED_TRACE(std::string(1, char('A' + static_cast<int>(c.key))));
        for (Key m : c.modifiers) substitute->HandleEvent(KeyEvent(m, true));
        substitute->HandleEvent(KeyEvent(c.key, true));
        substitute->HandleEvent(KeyEvent(c.key, true));  // a repeat is no second step
        substitute->HandleEvent(KeyEvent(c.key, false));
        for (Key m : c.modifiers) substitute->HandleEvent(KeyEvent(m, false));
        // The new step multiplies from the left, so it turns about fixed axes, not the brick's own
        // turned ones. After R and then V, the brick's up points to +z; turning about its own axes
        // would have sent it to +x.
        const glm::quat expected = glm::angleAxis(glm::radians(c.degrees), c.axis) * before;
        EXPECT_NEAR(std::abs(glm::dot(substitute->heldBrickTurn(), expected)), 1.0f, 1e-5f);
        before = substitute->heldBrickTurn();
    }
}

TEST_F(DesktopSubstituteTest, TheRightHandReachesWhereTheViewLooksAndCarriesTheWristTurn) {
    Capture();
    // 45 degrees to the right and 30 down: the hand is on the line of sight, at its reach.
    substitute->HandleEvent(
        Move(45 / DesktopSubstitute::DegreesPerPixel, 30 / DesktopSubstitute::DegreesPerPixel));
    Frame();
    // For 45 degrees right and 30 down this is about (0.61, -0.5, 0.61), so the hand hangs below
    // the head by half its reach.
    const glm::vec3 gaze = head->rotation() * glm::vec3(0, 0, 1);
    const glm::vec3 toHand = right->position() - head->position();
    EXPECT_NEAR(glm::length(toHand), DesktopSubstitute::RightHandReach, 1e-4f);
    EXPECT_NEAR(glm::dot(glm::normalize(toHand), gaze), 1.0f, 1e-5f) << "under the crosshair";
    const glm::vec3 handUp = right->rotation() * glm::vec3(0, 1, 0);
    // The hand follows the view's heading but not its pitch: its position goes down with the gaze
    // while its up axis stays vertical.
    EXPECT_NEAR(handUp.y, 1.0f, 1e-5f) << "level however far down the view looks";
    EXPECT_LT(left->position().y, head->position().y - 0.2f) << "the left hand stays at rest";

    InputEvent wheel;
    wheel.type = InputEvent::Type::Wheel;
    // Ten steps have to stay below MaxHeldDistance, or the clamp would make the distance expected
    // below too long.
    wheel.delta = {0, 10};
    substitute->HandleEvent(wheel);
    // The turn happens on the press, so the key need not be released.
    substitute->HandleEvent(KeyEvent(Key::R, true));
    Frame();
    EXPECT_NEAR(glm::length(right->position() - head->position()),
                DesktopSubstitute::RightHandReach + 10 * DesktopSubstitute::WheelStep, 1e-4f)
        << "the wheel pushes it out along the view";
    // The quarter turn about up: the hand's forward is the view heading's right.
    const glm::vec3 handForward = right->rotation() * glm::vec3(0, 0, 1);
    // Heading 45 plus the step of 90 gives 135 degrees, which takes +z to about (0.71, 0, -0.71).
    // The order does not matter here, since both turns are about the vertical axis.
    const glm::vec3 headingRight =
        glm::angleAxis(glm::radians(45.0f + 90.0f), glm::vec3(0, 1, 0)) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(glm::dot(handForward, headingRight), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace tessellon
