#pragma once

#include <functional>

#include "platform/engine/component.h"

namespace tessellon {

// Deferred actions, on the scene object named "Waiter". An action that throws is logged and
// ends only itself. Without a Waiter in the scene the static forms log an error and do nothing.
class Wait : public Component {
public:
    static Wait* GetInstance();

    // Runs the action after the given number of frames (at once for 0 or less).
    static void ForFrames(int frames, std::function<void()> action);
    // Runs the action in the first frame in which the condition holds (at once if it holds now).
    static void Until(std::function<bool()> condition, std::function<void()> action);

    void ForFramesInstance(int frames, std::function<void()> action);
    void UntilInstance(std::function<bool()> condition, std::function<void()> action);
};

}  // namespace tessellon
