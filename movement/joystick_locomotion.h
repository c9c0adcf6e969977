#pragma once

#include <glm/vec2.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class KeepPlayerOutOfWalls;
class Transform;

// Flying with the sticks, on the rig's root (the object it moves). The left stick moves the
// player horizontally in the direction the head faces (its vertical part is dropped, not made
// up for, so looking up or down slows the walk); the right stick's vertical axis flies up and
// down, never taking the head below `minY`. Nothing moves until the left stick's length or the
// right stick's vertical value is past the dead zone; then every axis counts as read. Speeds
// are metres per second at full deflection: the multiplier times the movement-speed setting
// times the player scale. While the room keeps players out of bricks, a step that would put
// the head into one is refused whole. A stick value that is not finite is read as 0.
class JoystickLocomotion final : public Component {
public:
    Handle<Transform> head;
    Handle<KeepPlayerOutOfWalls> keepPlayerOutOfWalls;
    // The lowest head height (world units) flying down reaches.
    float minY = 0.1f;
    float lateralMovementMultiplier = 3.0f;
    float verticalMovementMultiplier = 2.0f;
    float joystickDeadzone = 0.15f;
    // Frames with sideways / vertical stick input, counted modulo 50 (the tutorial watches
    // them change).
    int lateralMovementIndex = 0;
    int verticalMovementIndex = 0;
    // Written by the player scale.
    float playerScaleMultiplier = 1.0f;

    // The movement-speed setting, 0..1 (taken into that range; not finite is 0).
    void SetMovementSpeedSetting(float value);
    float movementSpeedSetting() const { return _movementSpeedSetting; }

    void Update() override;

private:
    glm::vec2 _currentLeftJoystickDirection{0.0f};
    glm::vec2 _currentRightJoystickDirection{0.0f};
    float _movementSpeedSetting = 1.0f;
};

}  // namespace tessellon
