#pragma once

#include <array>
#include <bitset>

#include <glm/vec2.hpp>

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

// The analogue and digital state of one controller.
struct ControllerState {
    glm::vec2 thumbstick{0.0f};  // -1..1 per axis
    float indexTrigger = 0;      // 0..1
    float grip = 0;              // 0..1
    std::bitset<static_cast<size_t>(ControllerButton::Count)> buttons;
};

// Everything the player presses, as a scene system: devices (or tests) write the current state
// at any time; at the start of each frame it is latched, so that "pressed this frame" and
// "released this frame" hold for exactly the one frame in which the change is first seen.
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
    void ReleaseAll();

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

    void BeginFrame(Scene& scene) override;

private:
    struct State {
        std::bitset<static_cast<size_t>(Key::Count)> keys;
        std::bitset<static_cast<size_t>(MouseButton::Count)> mouse;
        glm::vec2 mousePosition{0.0f};
        std::array<ControllerState, 2> controllers;
        bool controllersConnected = false;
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
};

}  // namespace tessellon
