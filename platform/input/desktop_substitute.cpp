/*
 * Turns keyboard, mouse and focus events into controller input and into head and hand poses.
 * HandleEvent keeps the sets of held keys and buttons, and after a change to them Recompute walks
 * the binding table and writes both controllers into Input afresh. Mouse moves, the wheel and the
 * turn keys change angles and a distance kept here, which BeginFrame turns into local poses of the
 * rig's head and controllers. Events must arrive before Input latches its state if their buttons
 * are to count in the same frame.
 */
#include "platform/input/desktop_substitute.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/input/input_script.h"

namespace tessellon {
namespace {

using Role = DesktopBinding::Role;
using CB = ControllerButton;

// Count in a key or mouse slot means that the slot is unused.
DesktopBinding KeyButton(Hand hand, CB button, Key key, Key alternative, const char* what) {
    return {hand, Role::Button, button, key, MouseButton::Count, alternative, what};
}
// The button stays Count since a stick direction is told by its role alone; it also lets a stick
// key pass Recompute's Menu test and count as a resting thumb.
DesktopBinding Axis(Hand hand, Role role, Key key, Key alternative, const char* what) {
    return {hand, role, CB::Count, key, MouseButton::Count, alternative, what};
}

// Recompute writes each button, trigger and grip row outright, on or off, so two rows for the same
// hand and button would overwrite each other and the later one would win. A second key therefore
// belongs in the alternative slot, not in a row of its own.
const std::vector<DesktopBinding> AllBindings = {
    Axis(Hand::Left, Role::StickUp, Key::W, Key::Count, "left stick forward (walk)"),
    Axis(Hand::Left, Role::StickDown, Key::S, Key::Count, "left stick back"),
    Axis(Hand::Left, Role::StickLeft, Key::A, Key::Count, "left stick left"),
    Axis(Hand::Left, Role::StickRight, Key::D, Key::Count, "left stick right"),
    KeyButton(Hand::Left, CB::ThumbstickClick, Key::LeftShift, Key::Tab, "left stick click"),
    {Hand::Left, Role::Trigger, CB::IndexTrigger, Key::B, MouseButton::Count, Key::Digit1,
     "left index trigger (picker)"},
    {Hand::Left, Role::Grip, CB::Grip, Key::Q, MouseButton::Count, Key::Digit2, "left grip"},
    KeyButton(Hand::Left, CB::LowerButton, Key::X, Key::Digit3, "left lower face button (X)"),
    KeyButton(Hand::Left, CB::UpperButton, Key::Z, Key::Digit4, "left upper face button (Y)"),
    KeyButton(Hand::Left, CB::Menu, Key::M, Key::Digit5, "left menu button"),
    Axis(Hand::Right, Role::StickUp, Key::UpArrow, Key::I, "right stick up (fly up)"),
    Axis(Hand::Right, Role::StickDown, Key::DownArrow, Key::K, "right stick down (fly down)"),
    Axis(Hand::Right, Role::StickLeft, Key::LeftArrow, Key::J, "right stick left (turn)"),
    Axis(Hand::Right, Role::StickRight, Key::RightArrow, Key::O, "right stick right (turn)"),
    KeyButton(Hand::Right, CB::ThumbstickClick, Key::C, Key::Space, "right stick click"),
    {Hand::Right, Role::Trigger, CB::IndexTrigger, Key::Count, MouseButton::Left, Key::Digit6,
     "right index trigger (left mouse button)"},
    {Hand::Right, Role::Grip, CB::Grip, Key::E, MouseButton::Count, Key::Digit7, "right grip"},
    KeyButton(Hand::Right, CB::LowerButton, Key::F, Key::Digit8, "right lower face button (A)"),
    KeyButton(Hand::Right, CB::UpperButton, Key::G, Key::Digit9, "right upper face button (B)"),
    KeyButton(Hand::Right, CB::Menu, Key::N, Key::Digit0, "right menu button"),
};

bool Held(const std::set<Key>& keys, Key key) {
    return key != Key::Count && keys.count(key) != 0;
}

}  // namespace

// Set once is enough: Input::ReleaseAll keeps the connected flag when focus is lost.
DesktopSubstitute::DesktopSubstitute(Input& input) : _input(input) {
    _input.SetControllersConnected(true);
}

const std::vector<DesktopBinding>& DesktopSubstitute::Bindings() {
    return AllBindings;
}

std::vector<std::string> DesktopSubstitute::HelpLines() {
    std::vector<std::string> lines;
    for (const DesktopBinding& b : AllBindings) {
        // A row with no first key is listed as the left mouse button whatever its mouse slot says,
        // so binding another mouse button needs a change here too.
        std::string keys = b.key != Key::Count ? std::string(KeyName(b.key)) : "left mouse";
        if (b.alternative != Key::Count) keys += " or " + std::string(KeyName(b.alternative));
        lines.push_back(keys + ": " + b.what);
    }
    for (const char* line :
         {"Mouse: look (left click captures the pointer, Escape releases it)",
          "Right mouse: menu pointer to the other hand   T: talk   L: tutorial",
          "Right hand: where you look (the dot); wheel: nearer / farther",
          "R / V / Y: turn the right hand and its brick 90 degrees (Alt: back, Control: 5 degrees)",
          "F1: this help   F3: frame rate   F11: full screen   F12: screenshot"})
        lines.emplace_back(line);
    return lines;
}

// The step is multiplied on the left, so it turns about the axes of the view's heading, not those
// of the already turned hand; BeginFrame adds the yaw in front. Control and Alt combine: with both
// held the step is -5 degrees. Normalizing keeps rounding errors from building up over many steps.
void DesktopSubstitute::Turn(const glm::vec3& axis) {
    float degrees =
        Held(_keys, Key::LeftControl) || Held(_keys, Key::RightControl) ? FineStepDegrees : 90.0f;
    if (Held(_keys, Key::LeftAlt) || Held(_keys, Key::RightAlt)) degrees = -degrees;
    _turn = glm::normalize(glm::angleAxis(glm::radians(degrees), axis) * _turn);
}

void DesktopSubstitute::HandleEvent(const InputEvent& event) {
    if (event.type == InputEvent::Type::Focus) {
        // A repeated report of the same focus state must not release everything again.
        if (event.down == _focused) return;
        _focused = event.down;
        if (!_focused) {
            // Nothing stays pressed or gripped while the player is elsewhere.
            _keys.clear();
            _mouse.clear();
            _captured = false;
            _input.ReleaseAll();
            Log::Info("Window focus lost: input paused, every key and button released");
        } else {
            Log::Info("Window focus gained: input resumed");
        }
        return;
    }
    // Key releases are dropped here as well, which is why losing focus empties the sets: a key let
    // go in another window would otherwise stay held, and the next Recompute would press its
    // button again.
    if (!_focused) return;
    switch (event.type) {
        case InputEvent::Type::Key:
            if (event.key >= Key::Count) return;
            if (event.down) {
                // insert yields false for a key already held, so keyboard auto-repeat neither
                // toggles the help again nor turns the hand another 90 degrees.
                const bool fresh = _keys.insert(event.key).second;
                if (fresh) {
                    switch (event.key) {
                        case Key::Escape:
                            _captured = false;
                            break;
                        case Key::F1:
                            _help = !_help;
                            break;
                        case Key::F3:
                            _frameRate = !_frameRate;
                            break;
                        case Key::F11:
                            // Stays set until TakeFullscreenRequest clears it, so several presses
                            // before that count as one.
                            _fullscreen = true;
                            break;
                        case Key::F12:
                            _screenshot = true;
                            break;
                        case Key::R:
                            Turn({0, 1, 0});
                            break;
                        case Key::V:
                            Turn({1, 0, 0});
                            break;
                        case Key::Y:
                            Turn({0, 0, 1});
                            break;
                        default:
                            break;
                    }
                }
            } else {
                _keys.erase(event.key);
            }
            _input.SetKey(event.key, event.down);
            break;
        case InputEvent::Type::MouseButton:
            if (event.button >= MouseButton::Count) return;
            if (event.down && event.button == MouseButton::Left && !_captured) {
                // The click that captures the pointer only captures it.
                _captured = true;
                // Returning before the button is recorded keeps the right trigger up; the release
                // that follows then erases nothing.
                return;
            }
            if (event.down)
                _mouse.insert(event.button);
            else
                _mouse.erase(event.button);
            _input.SetMouseButton(event.button, event.down);
            break;
        case InputEvent::Type::MouseMove:
            if (!_captured) return;
            // The remainder keeps yaw within -180 to 180 however long the player turns: at 179
            // degrees, 10 pixels add 1.2 and 180.2 is stored as -179.8. Pitch is clamped instead,
            // so the head cannot tip over backwards.
            _yaw = std::remainder(_yaw + event.delta.x * DegreesPerPixel, 360.0f);
            _pitch = std::clamp(_pitch + event.delta.y * DegreesPerPixel, -89.0f, 89.0f);
            return;
        case InputEvent::Type::Wheel:
            // The distance is added to RightHandReach: from 0, a delta of 2 gives 0.1, which puts
            // the hand 0.55 m from the eye. The limits keep it between 0.45 and 1.95 m.
            _heldDistance =
                std::clamp(_heldDistance + event.delta.y * WheelStep, 0.0f, MaxHeldDistance);
            return;
        case InputEvent::Type::Focus:
            return;
    }
    Recompute();
}

// Works from the held sets rather than from the single event, so a role with two keys stays on
// until both are up: letting go of B while Digit1 is down keeps the left trigger pulled. Stick
// rows add up, so W with S gives 0, and W with D gives (1, 1), as Input clamps each axis
// separately.
void DesktopSubstitute::Recompute() {
    glm::vec2 sticks[2]{glm::vec2(0), glm::vec2(0)};
    bool thumbs[2]{false, false};
    for (const DesktopBinding& b : AllBindings) {
        const bool on = Held(_keys, b.key) || Held(_keys, b.alternative) ||
                        (b.mouse != MouseButton::Count && _mouse.count(b.mouse) != 0);
        glm::vec2& stick = sticks[static_cast<int>(b.hand)];
        // A thumb on a face button or the stick rests near them, as on a controller.
        if (on && b.role != Role::Trigger && b.role != Role::Grip && b.button != CB::Menu)
            thumbs[static_cast<int>(b.hand)] = true;
        switch (b.role) {
            case Role::Button:
                _input.SetControllerButton(b.hand, b.button, on);
                break;
            case Role::Trigger:
                _input.SetIndexTrigger(b.hand, on ? 1.0f : 0.0f);
                _input.SetControllerButton(b.hand, CB::IndexTrigger, on);
                // A key cannot report a finger merely resting, so near touch goes on and off with
                // the pull.
                _input.SetControllerButton(b.hand, CB::IndexNearTouch, on);
                break;
            case Role::Grip:
                _input.SetGrip(b.hand, on ? 1.0f : 0.0f);
                _input.SetControllerButton(b.hand, CB::Grip, on);
                break;
            case Role::StickUp:
                stick.y += on ? 1.0f : 0.0f;
                break;
            case Role::StickDown:
                stick.y -= on ? 1.0f : 0.0f;
                break;
            case Role::StickLeft:
                stick.x -= on ? 1.0f : 0.0f;
                break;
            case Role::StickRight:
                stick.x += on ? 1.0f : 0.0f;
                break;
        }
    }
    // Written after the loop because several rows contribute to each stick and thumb.
    _input.SetThumbstick(Hand::Left, sticks[0]);
    _input.SetThumbstick(Hand::Right, sticks[1]);
    _input.SetControllerButton(Hand::Left, CB::ThumbNearTouch, thumbs[0]);
    _input.SetControllerButton(Hand::Right, CB::ThumbNearTouch, thumbs[1]);
}

// Poses go straight to the transforms, not through Input's tracked poses. Without the rig or its
// head nothing moves, while a missing controller is skipped on its own.
void DesktopSubstitute::BeginFrame(Scene& scene) {
    GameObject* rig = scene.Find("VRRig");
    if (!rig) return;
    Transform* head = rig->transform().Find("Head");
    if (!head) return;
    // Yaw is kept apart from pitch because the hands' rotations follow the heading only. With yaw
    // on the left, pitch acts about the head's own sideways axis, so looking around never rolls
    // the view.
    const glm::quat turned = glm::angleAxis(glm::radians(_yaw), glm::vec3(0, 1, 0));
    head->SetLocalRotation(turned * glm::angleAxis(glm::radians(_pitch), glm::vec3(1, 0, 0)));
    const glm::vec3 eye = head->localPosition();
    // The left hand follows the head's turn but not its nod, like a forearm resting on a desk.
    const glm::quat tilt = glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0));
    if (Transform* left = rig->transform().Find("LeftController"))
        left->SetLocalPositionAndRotation(eye + turned * LeftHandRest, turned * tilt);
    // The right hand goes where the view looks, kept level (only the wrist's own turn tilts it),
    // so a held brick stays square to the studs it is brought to.
    const glm::vec3 reach = head->localRotation() * glm::vec3(0, 0, RightHandReach + _heldDistance);
    // With yaw 0, pitch 30 and no wheel distance, reach is 0.225 m down and about 0.39 m forward.
    if (Transform* right = rig->transform().Find("RightController"))
        right->SetLocalPositionAndRotation(eye + reach, turned * _turn);
}

}  // namespace tessellon
