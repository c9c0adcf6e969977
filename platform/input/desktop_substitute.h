#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/scene_system.h"
#include "platform/input/input.h"
#include "platform/input/input_event.h"

namespace tessellon {

// A key or mouse button that stands in for one controller role, with a second key for keyboard
// layouts that lack the first (the help overlay lists both).
struct DesktopBinding {
    enum class Role { Button, Trigger, Grip, StickUp, StickDown, StickLeft, StickRight };
    Hand hand = Hand::Left;
    Role role = Role::Button;
    ControllerButton button = ControllerButton::Count;  // for Role::Button
    Key key = Key::Count;                               // Key::Count: the mouse button instead
    MouseButton mouse = MouseButton::Count;
    Key alternative = Key::Count;
    const char* what = "";
};

// The desktop player's headset and controllers: keys and mouse buttons reach every controller
// role of both hands (see Bindings), mouse look turns the head while the pointer is captured,
// the left hand floats in front of the view where a seated player holds it, and the right hand
// reaches where the view looks (under the crosshair, nearer and farther by the wheel), so that
// looking at a tile, a brick or a stud brings the hand to it. Keys and mouse
// buttons also stay readable as themselves (T to talk, L in the tutorial, the right mouse button
// moving the menu pointer to the other hand).
//
// Events go in through HandleEvent before the frame; the input they set and the head pose are
// applied in BeginFrame of the same frame (add this system after Input, so a mouse move reaches
// the camera with no frame of delay). While the window is unfocused every held key and button
// is released and events are ignored.
class DesktopSubstitute final : public SceneSystem {
public:
    explicit DesktopSubstitute(Input& input);

    void HandleEvent(const InputEvent& event);

    // The pointer is captured by a left click into the window and released by Escape or by
    // losing focus; the window follows `pointerCaptured`.
    bool pointerCaptured() const { return _captured; }
    void SetPointerCaptured(bool captured) { _captured = captured && _focused; }
    bool focused() const { return _focused; }

    // Head angles in degrees: yaw to the right, pitch downwards (clamped to ±89).
    float yaw() const { return _yaw; }
    float pitch() const { return _pitch; }
    static constexpr float DegreesPerPixel = 0.12f;

    // The right hand and what it holds: how far the wheel pushed it out beyond its reach
    // (metres; 0 at RightHandReach) and the wrist's turn (R, V, Y about up, sideways and
    // forward of the view's heading; Alt reverses, Control makes fine steps). The turn stays
    // until turned back, so a row of bricks can be laid the same way round.
    float heldBrickDistance() const { return _heldDistance; }
    void ResetHeldBrickDistance() { _heldDistance = 0; }
    glm::quat heldBrickTurn() const { return _turn; }
    static constexpr float RightHandReach = 0.45f;
    static constexpr float WheelStep = 0.05f;
    static constexpr float MaxHeldDistance = 1.5f;
    static constexpr float FineStepDegrees = 5.0f;

    // Development tools asked for by a key since they were last taken: F1 help, F3 frame rate,
    // F12 screenshot, F11 full screen.
    bool helpShown() const { return _help; }
    bool frameRateShown() const { return _frameRate; }
    bool TakeScreenshotRequest() { return std::exchange(_screenshot, false); }
    bool TakeFullscreenRequest() { return std::exchange(_fullscreen, false); }

    static const std::vector<DesktopBinding>& Bindings();
    // The help overlay's lines: every binding and tool key.
    static std::vector<std::string> HelpLines();

    // Where the left hand rests relative to the head (metres, in the head's turned frame).
    static constexpr glm::vec3 LeftHandRest{-0.18f, -0.3f, 0.35f};

    void BeginFrame(Scene& scene) override;

private:
    void Recompute();
    void Turn(const glm::vec3& axis);

    Input& _input;
    std::set<Key> _keys;
    std::set<MouseButton> _mouse;
    bool _focused = true;
    bool _captured = false;
    float _yaw = 0, _pitch = 0;
    float _heldDistance = 0;
    glm::quat _turn{1, 0, 0, 0};
    bool _help = false, _frameRate = false, _screenshot = false, _fullscreen = false;
};

}  // namespace tessellon
