/*
 * Collects what devices write and gives the game a state that holds still for a whole frame. The
 * setters change only _pending; BeginFrame shifts _frame into _previous and copies _pending into
 * _frame, and the readers compare those two to find presses and releases. A key that goes down and
 * up again between two latches is therefore not seen. Vibration runs the other way, from game to
 * device, and skips the latch.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "platform/engine/scene.h"

namespace tessellon {

void Input::SetKey(Key key, bool down) {
    if (key >= Key::Count) return;
    _pending.keys[Index(key)] = down;
}

void Input::SetMouseButton(MouseButton button, bool down) {
    if (button >= MouseButton::Count) return;
    _pending.mouse[Index(button)] = down;
}

void Input::SetControllerButton(Hand hand, ControllerButton button, bool down) {
    if (button >= ControllerButton::Count) return;
    _pending.controllers[Index(hand)].buttons[Index(button)] = down;
}

void Input::SetThumbstick(Hand hand, const glm::vec2& axes) {
    _pending.controllers[Index(hand)].thumbstick =
        glm::clamp(axes, glm::vec2(-1.0f), glm::vec2(1.0f));
}

void Input::SetIndexTrigger(Hand hand, float value) {
    _pending.controllers[Index(hand)].indexTrigger = std::clamp(value, 0.0f, 1.0f);
}

void Input::SetGrip(Hand hand, float value) {
    _pending.controllers[Index(hand)].grip = std::clamp(value, 0.0f, 1.0f);
}

namespace {

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// An unusable report is dropped whole, so the last good pose and its tracked flag stay. The length
// check also keeps the division below away from zero.
void Input::SetTrackedPose(TrackedNode node, const glm::vec3& position, const glm::quat& rotation) {
    if (node >= TrackedNode::Count || !Finite(position)) return;
    const float length = glm::length(rotation);
    if (!std::isfinite(length) || length < 1e-6f) return;
    TrackedPose& pose = _pending.poses[Index(node)];
    pose.position = position;
    pose.rotation = rotation / length;
    pose.tracked = true;
}

void Input::JumpTrackedPose(TrackedNode node, const glm::vec3& position,
                            const glm::quat& rotation) {
    if (node >= TrackedNode::Count) return;
    // A copy, because SetTrackedPose overwrites this same slot.
    const TrackedPose before = _pending.poses[Index(node)];
    SetTrackedPose(node, position, rotation);
    TrackedPose& pose = _pending.poses[Index(node)];
    if (pose.position != before.position || pose.rotation != before.rotation || !before.tracked)
        ++pose.jumps;
}

void Input::LoseTracking(TrackedNode node) {
    if (node >= TrackedNode::Count) return;
    _pending.poses[Index(node)].tracked = false;
}

// Starts from a fresh State and puts back what is not a press, so a new State field is reset here
// unless it is saved as well.
void Input::ReleaseAll() {
    const bool connected = _pending.controllersConnected;
    const glm::vec2 mouse = _pending.mousePosition;
    const auto poses = _pending.poses;
    _pending = State{};
    _pending.controllersConnected = connected;
    _pending.mousePosition = mouse;
    _pending.poses = poses;
}

void Input::SetVibration(Hand hand, float frequency, float amplitude) {
    Vibration& v = _vibration[Index(hand)];
    // Tested first because std::clamp would let a NaN through.
    v.frequency = std::isfinite(frequency) ? std::clamp(frequency, 0.0f, 1.0f) : 0.0f;
    v.amplitude = std::isfinite(amplitude) ? std::clamp(amplitude, 0.0f, 1.0f) : 0.0f;
}

const char* HapticKindName(HapticRequest::Kind kind) {
    switch (kind) {
        case HapticRequest::Kind::Pulse:
            return "pulse";
        case HapticRequest::Kind::Start:
            return "start";
        case HapticRequest::Kind::Stop:
            return "stop";
    }
    return "pulse";
}

void Input::RequestHaptics(HapticRequest request) {
    if (request.hand != Hand::Left && request.hand != Hand::Right) return;
    const auto unit = [](float value) {
        return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    };
    request.frequency = unit(request.frequency);
    request.amplitude = unit(request.amplitude);
    request.duration = std::isfinite(request.duration) ? std::max(request.duration, 0.0f) : 0.0f;
    if (request.kind == HapticRequest::Kind::Stop) {
        request.frequency = request.amplitude = request.duration = 0;
    }
    // Stamped with the values BeginFrame stored, since no scene is at hand here.
    request.frame = _frameCount;
    request.time = _time;
    if (_haptics.size() >= MaxHapticRequests) _haptics.pop_front();
    _haptics.push_back(request);
    SetVibration(request.hand, request.frequency, request.amplitude);
}

void Input::BeginFrame(Scene& scene) {
    _frameCount = scene.time().frameCount;
    _time = scene.time().time;
    // The order matters: copying _pending first would make both states equal, and no press or
    // release would ever show. A key set down during frame 7 reads as just pressed in frame 8 and
    // as held in frame 9.
    _previous = _frame;
    _frame = _pending;
}

}  // namespace tessellon
