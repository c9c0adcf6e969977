#pragma once

#include <any>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/object.h"

namespace tessellon {

class Component;
class Scene;
class SequenceRunner;
struct SequenceState;

// What a running sequence waits for. Written by the awaiters below, read by the runner.
enum class SequenceWait { None, Frames, Seconds, Condition, EndOfFrame, Sequence };

// The shared state of one running sequence; held by the runner and by SequenceHandles.
struct SequenceState {
    Scene* scene = nullptr;
    Handle<Component> owner;
    std::weak_ptr<SequenceState> self;
    std::string where;  // owner type and object name, for the log
    std::coroutine_handle<> coroutine;
    SequenceWait wait = SequenceWait::None;
    int64_t untilFrame = 0;
    double untilTime = 0;
    std::function<bool()> condition;
    std::shared_ptr<SequenceState> awaited;
    std::vector<std::weak_ptr<SequenceState>> waiters;
    std::any lastValue;
    bool finished = false;
    bool stopped = false;  // ended by StopSequence, the owner's deactivation or destruction
    bool running = false;  // inside resume right now
    bool stopRequested = false;
    std::exception_ptr exception;
    size_t runnerSlot = 0;  // its place in the runner's tables while the runner holds it
};

// A reference to a started sequence. Empty handles read as finished.
class SequenceHandle {
public:
    SequenceHandle() = default;
    explicit SequenceHandle(std::shared_ptr<SequenceState> state) : _state(std::move(state)) {}

    bool IsRunning() const { return _state && !_state->finished; }
    bool IsFinished() const { return !IsRunning(); }
    // True when it ended early (stopped, or its owner went away) rather than by returning.
    bool WasStopped() const { return _state && _state->stopped; }
    // The last value the sequence yielded (co_yield), empty if none.
    const std::any& LastValue() const;
    template <class T>
    const T* LastValueAs() const {
        return _state ? std::any_cast<T>(&_state->lastValue) : nullptr;
    }
    const std::shared_ptr<SequenceState>& state() const { return _state; }
    explicit operator bool() const { return _state != nullptr; }
    bool operator==(const SequenceHandle& other) const { return _state == other._state; }

private:
    std::shared_ptr<SequenceState> _state;
};

// Wait instructions, used as `co_await WaitFrames{2};`.
struct WaitFrames {
    int frames = 1;
};
struct NextFrame {};
struct WaitSeconds {
    double seconds = 0;
};
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};
struct EndOfFrame {};

class Sequence;

namespace detail {
void SuspendOnFrames(SequenceState& state, int frames);
void SuspendOnSeconds(SequenceState& state, double seconds);
// The condition is already in state.condition.
void SuspendOnCondition(SequenceState& state);
void SuspendOnEndOfFrame(SequenceState& state);
// Starts a child on the same owner; returns its state.
std::shared_ptr<SequenceState> StartChild(SequenceState& parent, Sequence child);
void SuspendOnSequence(SequenceState& state, const std::shared_ptr<SequenceState>& child);

template <class F>
struct SimpleAwaiter {
    bool ready;
    F suspend;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<>) { suspend(); }
    void await_resume() const noexcept {}
};
template <class F>
SimpleAwaiter<F> MakeAwaiter(bool ready, F f) {
    return {ready, std::move(f)};
}
}  // namespace detail

// Anything with `WaitUntil ToWait()` can be awaited (an HTTP request, for example).
template <class T>
concept ConvertibleToWait = requires(T t) {
    { t.ToWait() } -> std::same_as<WaitUntil>;
};

// The coroutine type of the engine's sequences: a function returning Sequence can co_await the
// wait instructions above, another Sequence (started on the same owner, awaited to its end), a
// SequenceHandle, or anything ConvertibleToWait; `co_yield value` records the value as the
// sequence's last value and waits one frame. Start it with Component::StartSequence.
class Sequence {
public:
    struct promise_type {
        SequenceState* state = nullptr;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { state->exception = std::current_exception(); }

        template <class T>
        std::suspend_always yield_value(T&& value) {
            state->lastValue = std::any(std::forward<T>(value));
            detail::SuspendOnFrames(*state, 1);
            return {};
        }

        auto await_transform(WaitFrames w) {
            return detail::MakeAwaiter(w.frames <= 0,
                                       [s = state, w] { detail::SuspendOnFrames(*s, w.frames); });
        }
        auto await_transform(NextFrame) {
            return detail::MakeAwaiter(false, [s = state] { detail::SuspendOnFrames(*s, 1); });
        }
        auto await_transform(WaitSeconds w) {
            return detail::MakeAwaiter(false,
                                       [s = state, w] { detail::SuspendOnSeconds(*s, w.seconds); });
        }
        // The condition moves into the sequence's state at once; the awaiter carries nothing.
        auto await_transform(WaitUntil&& w) {
            const bool ready = !w.condition || w.condition();
            if (!ready) state->condition = std::move(w.condition);
            w.condition = nullptr;
            return detail::MakeAwaiter(ready, [s = state] { detail::SuspendOnCondition(*s); });
        }
        auto await_transform(WaitWhile&& w) {
            const bool ready = !w.condition || !w.condition();
            if (!ready) {
                state->condition = [c = std::move(w.condition)] { return !c(); };
            }
            w.condition = nullptr;
            return detail::MakeAwaiter(ready, [s = state] { detail::SuspendOnCondition(*s); });
        }
        auto await_transform(EndOfFrame) {
            return detail::MakeAwaiter(false, [s = state] { detail::SuspendOnEndOfFrame(*s); });
        }
        auto await_transform(const SequenceHandle& handle) {
            auto child = handle.state();
            const bool ready = !child || child->finished;
            return detail::MakeAwaiter(
                ready, [s = state, child] { detail::SuspendOnSequence(*s, child); });
        }
        auto await_transform(Sequence&& child);
        template <ConvertibleToWait T>
        auto await_transform(T&& waitable) {
            return await_transform(std::forward<T>(waitable).ToWait());
        }
    };

    Sequence() = default;
    Sequence(Sequence&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Sequence& operator=(Sequence&& other) noexcept {
        if (this != &other) {
            if (_handle) _handle.destroy();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    ~Sequence() {
        if (_handle) _handle.destroy();
    }

    explicit operator bool() const { return static_cast<bool>(_handle); }
    // Hands the coroutine to the runner.
    std::coroutine_handle<promise_type> Release() { return std::exchange(_handle, {}); }

private:
    explicit Sequence(std::coroutine_handle<promise_type> handle) : _handle(handle) {}
    std::coroutine_handle<promise_type> _handle;
};

inline auto Sequence::promise_type::await_transform(Sequence&& child) {
    auto childState = detail::StartChild(*state, std::move(child));
    const bool ready = !childState || childState->finished;
    return detail::MakeAwaiter(
        ready, [s = state, childState] { detail::SuspendOnSequence(*s, childState); });
}

}  // namespace tessellon
