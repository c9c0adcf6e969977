/*
 * Turns the two sticks into one rig step per frame, scaled by the frame's duration, and takes the
 * step back if the head ends up where the wall guard forbids it.
 */
#include "movement/joystick_locomotion.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "movement/keep_player_out_of_walls.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"

namespace tessellon {
namespace {

// Each axis is checked alone, so (NaN, 0.5) becomes (0, 0.5) and the good axis still works.
glm::vec2 FiniteStick(const glm::vec2& stick) {
    return {std::isfinite(stick.x) ? stick.x : 0.0f, std::isfinite(stick.y) ? stick.y : 0.0f};
}

}  // namespace

void JoystickLocomotion::SetMovementSpeedSetting(float value) {
    // The settings store fires the value as passed but keeps it within 0..1: walk as the
    // stored value will after the next start-up.
    _movementSpeedSetting = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

void JoystickLocomotion::Update() {
    const Input* input = scene().GetSystem<Input>();
    const Transform* headTransform = head.Get();
    if (!input || !headTransform) return;
    _currentLeftJoystickDirection = FiniteStick(input->Controller(Hand::Left).thumbstick);
    _currentRightJoystickDirection = FiniteStick(input->Controller(Hand::Right).thumbstick);
    const glm::vec2 left = _currentLeftJoystickDirection;
    const glm::vec2 right = _currentRightJoystickDirection;

    if (glm::length(left) > joystickDeadzone || std::fabs(right.y) > joystickDeadzone) {
        const float dt = time().deltaTime;
        const float speed = dt * _movementSpeedSetting * playerScaleMultiplier;
        const glm::vec3 horizontal =
            (headTransform->forward() * left.y + headTransform->right() * left.x) * speed *
            lateralMovementMultiplier;
        float vertical = right.y * speed * verticalMovementMultiplier;
        // Only descents are tested, so a head already below the limit can still rise. With `minY`
        // 0.1, a head at 0.12 and a step of -0.05 would reach 0.07: the vertical part is dropped
        // whole, while the horizontal part goes on.
        if (vertical < 0.0f && headTransform->position().y + vertical < minY) vertical = 0.0f;

        Transform& rig = transform();
        const glm::vec3 before = rig.position();
        rig.SetPosition(before + glm::vec3(horizontal.x, vertical, horizontal.z));
        const KeepPlayerOutOfWalls* guard = keepPlayerOutOfWalls.Get();
        // The step is made first so that the head's own position can be tested where it landed; a
        // refusal restores the saved rig position.
        if (guard && !guard->IsHeadPositionAllowed(headTransform->position())) {
            rig.SetPosition(before);
        }
    }
    // Outside the movement block and with a lower threshold than the default dead zone: a
    // deflection of 0.1 advances the index without moving the player.
    if (std::fabs(left.x) > 0.01f) lateralMovementIndex = (lateralMovementIndex + 1) % 50;
    if (std::fabs(right.y) > 0.01f) verticalMovementIndex = (verticalMovementIndex + 1) % 50;
}

}  // namespace tessellon
