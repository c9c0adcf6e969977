#include "platform/engine/sequence_runner.h"

#include <algorithm>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

const std::any& SequenceHandle::LastValue() const {
    static const std::any empty;
    return _state ? _state->lastValue : empty;
}

namespace detail {

void SuspendOnFrames(SequenceState& state, int frames) {
    state.wait = SequenceWait::Frames;
    state.untilFrame = state.scene->time().frameCount + std::max(frames, 1);
}

void SuspendOnSeconds(SequenceState& state, double seconds) {
    state.wait = SequenceWait::Seconds;
    state.untilTime = state.scene->time().time + seconds;
    state.untilFrame = state.scene->time().frameCount + 1;
}

void SuspendOnCondition(SequenceState& state) {
    state.wait = SequenceWait::Condition;
}

void SuspendOnEndOfFrame(SequenceState& state) {
    state.wait = SequenceWait::EndOfFrame;
    const int64_t frame = state.scene->time().frameCount;
    state.untilFrame = state.scene->sequences().inEndOfFrame() ? frame + 1 : frame;
}

std::shared_ptr<SequenceState> StartChild(SequenceState& parent, Sequence child) {
    Component* owner = parent.owner.Get();
    if (!owner) return nullptr;
    return owner->StartSequence(std::move(child)).state();
}

void SuspendOnSequence(SequenceState& state, const std::shared_ptr<SequenceState>& child) {
    state.wait = SequenceWait::Sequence;
    state.awaited = child;
    if (child) child->waiters.push_back(state.self);
}

}  // namespace detail

SequenceRunner::~SequenceRunner() {
    StopAll();
}

SequenceHandle SequenceRunner::Start(Component& owner, Sequence sequence) {
    auto state = std::make_shared<SequenceState>();
    state->scene = &_scene;
    state->self = state;
    state->owner = Handle<Component>(&owner);
    state->where = owner.TypeName() + " on \"" + owner.gameObject().name() + "\"";
    if (!sequence) {
        state->finished = true;
        return SequenceHandle(state);
    }
    auto coroutine = sequence.Release();
    if (!owner.gameObject().activeInHierarchy() || owner._destroyPending) {
        Log::Error("Sequence couldn't be started because the game object \"" +
                   owner.gameObject().name() + "\" is inactive");
        coroutine.destroy();
        state->finished = true;
        state->stopped = true;
        return SequenceHandle(state);
    }
    coroutine.promise().state = state.get();
    state->coroutine = coroutine;
    _sequences.push_back(state);
    ++owner._sequenceCount;
    Resume(state);
    return SequenceHandle(state);
}

bool SequenceRunner::OwnerAlive(const SequenceState& state) const {
    const Component* owner = state.owner.Get();
    return owner && !owner->_destroyPending && owner->gameObject().activeInHierarchy();
}

bool SequenceRunner::Ready(const SequenceState& state) const {
    const Time& t = _scene.time();
    switch (state.wait) {
        case SequenceWait::None:
            return true;
        case SequenceWait::Frames:
            return t.frameCount >= state.untilFrame;
        case SequenceWait::Seconds:
            return t.frameCount >= state.untilFrame && t.time >= state.untilTime;
        case SequenceWait::Condition: {
            bool ready = false;
            Scene::Guard("wait condition", state.where, [&] { ready = state.condition(); });
            return ready;
        }
        case SequenceWait::EndOfFrame:
            return false;
        case SequenceWait::Sequence:
            return !state.awaited || state.awaited->finished;
    }
    return false;
}

void SequenceRunner::Resume(const std::shared_ptr<SequenceState>& state) {
    if (state->finished || state->running) return;
    state->wait = SequenceWait::None;
    state->condition = nullptr;
    state->awaited.reset();
    state->running = true;
    state->coroutine.resume();
    state->running = false;
    if (state->exception) {
        try {
            std::rethrow_exception(state->exception);
        } catch (const std::exception& e) {
            Log::Exception(e.what(), "sequence of " + state->where);
        } catch (...) {
            Log::Exception("unknown exception", "sequence of " + state->where);
        }
        state->exception = nullptr;
        Finish(state, false);
        return;
    }
    if (state->coroutine.done()) {
        Finish(state, false);
    } else if (state->stopRequested) {
        Finish(state, true);
    }
}

void SequenceRunner::Finish(const std::shared_ptr<SequenceState>& state, bool stopped) {
    if (state->finished) return;
    state->finished = true;
    state->stopped = stopped;
    if (Component* owner = state->owner.Get()) --owner->_sequenceCount;
    if (state->coroutine) {
        state->coroutine.destroy();
        state->coroutine = {};
    }
    ++_finishedSinceCompact;
    // Whoever waits for this sequence continues in the same frame, as soon as it ends.
    auto waiters = std::move(state->waiters);
    for (auto& weak : waiters) {
        auto waiter = weak.lock();
        if (!waiter || waiter->finished || waiter->wait != SequenceWait::Sequence ||
            waiter->awaited != state)
            continue;
        if (OwnerAlive(*waiter)) Resume(waiter);
    }
}

void SequenceRunner::Stop(const std::shared_ptr<SequenceState>& state) {
    if (!state || state->finished) return;
    if (state->running) {
        // Stopping itself: it ends at its next wait.
        state->stopRequested = true;
        return;
    }
    Finish(state, true);
}

void SequenceRunner::StopOwnedBy(const Component& owner) {
    if (owner._sequenceCount == 0) return;
    for (size_t i = 0; i < _sequences.size(); ++i) {
        auto state = _sequences[i];
        if (!state->finished && state->owner.Get() == &owner) Stop(state);
    }
}

void SequenceRunner::StopAll() {
    for (size_t i = 0; i < _sequences.size(); ++i) {
        auto state = _sequences[i];
        if (!state->finished) Stop(state);
    }
    _sequences.clear();
    _finishedSinceCompact = 0;
}

void SequenceRunner::ResumeFrame() {
    const size_t count = _sequences.size();
    for (size_t i = 0; i < count; ++i) {
        SequenceState* raw = _sequences[i].get();
        if (raw->finished || raw->running || !Ready(*raw)) continue;
        // Owners that are deactivated or destroyed stop their sequences at once, so the owner
        // is checked only before a resume.
        std::shared_ptr<SequenceState> state = _sequences[i];
        if (!OwnerAlive(*state)) {
            Finish(state, true);
            continue;
        }
        Resume(state);
    }
    Compact();
}

void SequenceRunner::ResumeEndOfFrame() {
    _inEndOfFrame = true;
    const int64_t frame = _scene.time().frameCount;
    const size_t count = _sequences.size();
    for (size_t i = 0; i < count; ++i) {
        SequenceState* raw = _sequences[i].get();
        if (raw->finished || raw->wait != SequenceWait::EndOfFrame) continue;
        if (raw->untilFrame > frame) continue;
        std::shared_ptr<SequenceState> state = _sequences[i];
        if (!OwnerAlive(*state)) {
            Finish(state, true);
            continue;
        }
        Resume(state);
    }
    _inEndOfFrame = false;
    Compact();
}

void SequenceRunner::Compact() {
    if (_finishedSinceCompact == 0) return;
    std::erase_if(_sequences, [](const auto& s) { return s->finished; });
    _finishedSinceCompact = 0;
}

size_t SequenceRunner::runningCount() const {
    return static_cast<size_t>(std::count_if(_sequences.begin(), _sequences.end(),
                                             [](const auto& s) { return !s->finished; }));
}

}  // namespace tessellon
