/*
 * Defers an action by putting it at the end of a small sequence that runs on the scene's Waiter,
 * which the static forms look up on every call.
 */
#include "common/wait.h"

#include "common/scene_singleton.h"
#include "platform/engine/log.h"

namespace tessellon {
namespace {

// The parameters are taken by value because the sequence outlives the call that started it;
// references could dangle after the first wait.
Sequence AfterFrames(int frames, std::function<void()> action) {
    for (int i = 0; i < frames; ++i) co_await NextFrame{};
    action();
}

Sequence WhenTrue(std::function<bool()> condition, std::function<void()> action) {
    co_await WaitUntil{std::move(condition)};
    action();
}

}  // namespace

Wait* Wait::GetInstance() {
    // The default policy searches again after a miss, so a Waiter added later is still found.
    return SceneSingleton<Wait>::ByName("Waiter");
}

void Wait::ForFrames(int frames, std::function<void()> action) {
    if (Wait* wait = GetInstance()) {
        wait->ForFramesInstance(frames, std::move(action));
    } else {
        Log::Error("Wait: no \"Waiter\" in the scene");
    }
}

void Wait::Until(std::function<bool()> condition, std::function<void()> action) {
    if (Wait* wait = GetInstance()) {
        wait->UntilInstance(std::move(condition), std::move(action));
    } else {
        Log::Error("Wait: no \"Waiter\" in the scene");
    }
}

void Wait::ForFramesInstance(int frames, std::function<void()> action) {
    StartSequence(AfterFrames(frames, std::move(action)));
}

void Wait::UntilInstance(std::function<bool()> condition, std::function<void()> action) {
    StartSequence(WhenTrue(std::move(condition), std::move(action)));
}

}  // namespace tessellon
