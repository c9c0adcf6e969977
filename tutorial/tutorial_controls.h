#pragma once

#include <functional>

#include "platform/engine/sequence.h"

namespace tessellon {

// What the tutorial reads of and switches on the parts that teach the controls: locomotion,
// turning, the brick picker and the hand spawners. The scene wires each one; a reader or a
// switch left empty reads 0 or does nothing, so a scene without some part still runs the
// tutorial (its step then waits for the keyboard key that stands in for it, where there is one).
struct TutorialControls {
    // Counters. Each only ever increases, or wraps; a step advances on a change of its counter.
    std::function<int()> lateralMovementIndex;   // joystick locomotion: frames of walking
    std::function<int()> verticalMovementIndex;  // joystick locomotion: frames of flying
    std::function<int()> turnCount;              // snap turns
    std::function<int()> openMenuIndex;          // brick picker menu opened or closed
    std::function<int()> collisionIndex;         // held brick touched the picker's palette
    std::function<int()> leftSpawnerSetIndex;    // a brick put on a spawner button, per hand
    std::function<int()> rightSpawnerSetIndex;

    // Switches.
    std::function<void(bool)> enableSnapTurn;
    std::function<void(bool)> enableSmoothTurn;
    std::function<void(bool)> enableJoystickLocomotion;
    // Runs the action (a move of the rig) with the comfort vignette held off.
    std::function<void(const std::function<void()>&)> withVignetteDisabled;
    // The brick picker's menu warming, waited for before the view fades in.
    std::function<Sequence()> warmMenu;
    // The graphics quality level, for the log.
    std::function<int()> qualityLevel;

    int Read(const std::function<int()>& reader) const { return reader ? reader() : 0; }
};

}  // namespace tessellon
