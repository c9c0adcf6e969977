#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/scene_system.h"

namespace tessellon {

enum class Hand { Left = 0, Right = 1 };

// Controller inputs by role, as both hands have them.
enum class ControllerButton {
    IndexTrigger,  // pressed state of the index trigger
    Grip,          // pressed state of the grip (hand trigger)
    LowerButton,   // lower face button (A / X)
    UpperButton,   // upper face button (B / Y)
    Menu,          // the menu button
    ThumbstickClick,
    IndexNearTouch,  // a finger rests near the trigger
    ThumbNearTouch,  // the thumb rests near the face buttons or stick
    Count
};

enum class Key {
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Space,
    Return,
    Escape,
    Backspace,
    Tab,
    Delete,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

enum class MouseButton { Left = 0, Right = 1, Middle = 2, Count };

// The tracked devices of a headset: the head and the two controllers.
enum class TrackedNode { Head = 0, LeftHand = 1, RightHand = 2, Count };

inline TrackedNode NodeOf(Hand hand) {
    return hand == Hand::Left ? TrackedNode::LeftHand : TrackedNode::RightHand;
}

// Where a tracked device is, in tracking space: relative to the rig's origin, in metres, y up.
// `tracked` is false until a device (the headset, the desktop substitute, a test or the
// console) has reported the node; until then the rig keeps the pose its scene gave the node.
// `jumps` counts the reports that moved the node discontinuously (a console or test setting a
// pose outright rather than a device moving it): whoever measures the node's speed starts
// afresh after a jump.
struct TrackedPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool tracked = false;
    unsigned jumps = 0;
};

// What a controller's vibration motor is told: both 0..1, 0 amplitude for still.
struct Vibration {
    float frequency = 0;
    float amplitude = 0;
};

// One vibration request of the game for one hand: a pulse (for `duration` seconds), a start
// (until stopped) or a stop. The input system keeps the latest ones so that the desktop client
// can show them and tests and the console can read what a headset would have felt.
struct HapticRequest {
    enum class Kind { Pulse, Start, Stop };
    Hand hand = Hand::Left;
    Kind kind = Kind::Pulse;
    float frequency = 0;
    float amplitude = 0;
    float duration = 0;  // seconds; 0 for a start or a stop
    std::int64_t frame = 0;
    double time = 0;
};

const char* HapticKindName(HapticRequest::Kind kind);

// The analogue and digital state of one controller.
struct ControllerState {
    glm::vec2 thumbstick{0.0f};  // -1..1 per axis
    float indexTrigger = 0;      // 0..1
    float grip = 0;              // 0..1
    std::bitset<static_cast<size_t>(ControllerButton::Count)> buttons;
};

// Everything the player presses and where the tracked devices are, as a scene system: devices
// (or tests, or the console) write the current state at any time; at the start of each frame it
// is latched, so that "pressed this frame" and "released this frame" hold for exactly the one
// frame in which the change is first seen, and a pose written mid-frame is seen from the next
// frame on. Vibration is the one output: written by the game, read by the device.
class Input final : public SceneSystem {
public:
    // --- writing: the desktop substitute, a headset back end or a test --------------------
    void SetKey(Key key, bool down);
    void SetMouseButton(MouseButton button, bool down);
    void SetMousePosition(const glm::vec2& position) { _pending.mousePosition = position; }
    void SetControllerButton(Hand hand, ControllerButton button, bool down);
    void SetThumbstick(Hand hand, const glm::vec2& axes);
    void SetIndexTrigger(Hand hand, float value);
    void SetGrip(Hand hand, float value);
    void SetControllersConnected(bool connected) { _pending.controllersConnected = connected; }
    // A device's pose as the device tracks it (a continuous move).
    void SetTrackedPose(TrackedNode node, const glm::vec3& position, const glm::quat& rotation);
    // A pose set outright (console, tests): the node jumps there.
    void JumpTrackedPose(TrackedNode node, const glm::vec3& position, const glm::quat& rotation);
    // The node is no longer tracked: the rig leaves it where it is.
    void LoseTracking(TrackedNode node);
    // Keys, buttons, sticks and triggers go up; tracked poses stay.
    void ReleaseAll();

    // --- output: vibration, read by the headset back end ----------------------------------
    // Frequency and amplitude are clamped to 0..1. Takes effect at once.
    void SetVibration(Hand hand, float frequency, float amplitude);
    const Vibration& GetVibration(Hand hand) const { return _vibration[Index(hand)]; }
    // A request of the haptics service: recorded (frame and time of the frame it is made in),
    // then played: a pulse or a start sets the vibration, a stop stills it. Whoever times a
    // pulse stills it when it ends (SetVibration to 0).
    void RequestHaptics(HapticRequest request);
    // The latest requests, oldest first (at most MaxHapticRequests are kept).
    const std::deque<HapticRequest>& hapticRequests() const { return _haptics; }
    void ClearHapticRequests() { _haptics.clear(); }
    static constexpr std::size_t MaxHapticRequests = 256;

    // --- reading, as of this frame -----------------------------------------------------------
    bool GetKey(Key key) const { return _frame.keys[Index(key)]; }
    bool GetKeyDown(Key key) const {
        return _frame.keys[Index(key)] && !_previous.keys[Index(key)];
    }
    bool GetKeyUp(Key key) const { return !_frame.keys[Index(key)] && _previous.keys[Index(key)]; }
    bool GetMouseButton(MouseButton b) const { return _frame.mouse[Index(b)]; }
    bool GetMouseButtonDown(MouseButton b) const {
        return _frame.mouse[Index(b)] && !_previous.mouse[Index(b)];
    }
    bool GetMouseButtonUp(MouseButton b) const {
        return !_frame.mouse[Index(b)] && _previous.mouse[Index(b)];
    }
    glm::vec2 mousePosition() const { return _frame.mousePosition; }
    glm::vec2 mouseDelta() const { return _frame.mousePosition - _previous.mousePosition; }

    const ControllerState& Controller(Hand hand) const { return _frame.controllers[Index(hand)]; }
    bool GetButton(Hand hand, ControllerButton b) const { return Bit(_frame, hand, b); }
    bool GetButtonDown(Hand hand, ControllerButton b) const {
        return Bit(_frame, hand, b) && !Bit(_previous, hand, b);
    }
    bool GetButtonUp(Hand hand, ControllerButton b) const {
        return !Bit(_frame, hand, b) && Bit(_previous, hand, b);
    }
    bool controllersConnected() const { return _frame.controllersConnected; }
    const TrackedPose& GetTrackedPose(TrackedNode node) const { return _frame.poses[Index(node)]; }

    void BeginFrame(Scene& scene) override;

private:
    struct State {
        std::bitset<static_cast<size_t>(Key::Count)> keys;
        std::bitset<static_cast<size_t>(MouseButton::Count)> mouse;
        glm::vec2 mousePosition{0.0f};
        std::array<ControllerState, 2> controllers;
        bool controllersConnected = false;
        std::array<TrackedPose, static_cast<size_t>(TrackedNode::Count)> poses;
    };

    template <class E>
    static constexpr size_t Index(E e) {
        return static_cast<size_t>(e);
    }
    static bool Bit(const State& s, Hand hand, ControllerButton b) {
        return s.controllers[Index(hand)].buttons[Index(b)];
    }

    State _pending;
    State _frame;
    State _previous;
    std::array<Vibration, 2> _vibration;
    std::deque<HapticRequest> _haptics;
    std::int64_t _frameCount = 0;
    double _time = 0;
};

}  // namespace tessellon
