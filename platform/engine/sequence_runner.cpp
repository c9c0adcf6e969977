/*
 * Drives coroutine sequences frame by frame on behalf of the components that own them. A co_await
 * ends in one of the SuspendOn functions, which writes the wait into the shared SequenceState;
 * once the coroutine is back in Resume, Mirror copies the due frame and time into tables parallel
 * to the sequence list. ResumeFrame and ResumeEndOfFrame scan those tables and resume what is due.
 * Every ending goes through Finish, which empties the slot, destroys the coroutine and continues
 * its waiters; the emptied slots are compacted after a scan.
 */
#include "platform/engine/sequence_runner.h"

#include <algorithm>
#include <limits>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

// An empty handle gets a static empty value, so the returned reference is valid either way.
// Otherwise it refers into the state and lives only as long as that does.
const std::any& SequenceHandle::LastValue() const {
    static const std::any empty;
    return _state ? _state->lastValue : empty;
}

namespace detail {

void SuspendOnFrames(SequenceState& state, int frames) {
    state.wait = SequenceWait::Frames;
    // The minimum of 1 keeps the sequence from being due again in the frame that suspended it. At
    // frame 10, WaitFrames{2} gives 12.
    state.untilFrame = state.scene->time().frameCount + std::max(frames, 1);
}

void SuspendOnSeconds(SequenceState& state, double seconds) {
    state.wait = SequenceWait::Seconds;
    state.untilTime = state.scene->time().time + seconds;
    // The frame bound makes even WaitSeconds{0} wait until the next frame, although its time has
    // already come.
    state.untilFrame = state.scene->time().frameCount + 1;
}

void SuspendOnCondition(SequenceState& state) {
    state.wait = SequenceWait::Condition;
}

void SuspendOnEndOfFrame(SequenceState& state) {
    state.wait = SequenceWait::EndOfFrame;
    const int64_t frame = state.scene->time().frameCount;
    // A wait begun inside the end-of-frame pass belongs to the next frame; otherwise the same pass
    // could resume the sequence again. At frame 10 it gives 11 inside the pass and 10 before it.
    state.untilFrame = state.scene->sequences().inEndOfFrame() ? frame + 1 : frame;
}

std::shared_ptr<SequenceState> StartChild(SequenceState& parent, Sequence child) {
    Component* owner = parent.owner.Get();
    // With the owner gone there is no child, and the parent's await counts as ready, so the parent
    // runs on without suspending.
    if (!owner) return nullptr;
    return owner->StartSequence(std::move(child)).state();
}

void SuspendOnSequence(SequenceState& state, const std::shared_ptr<SequenceState>& child) {
    state.wait = SequenceWait::Sequence;
    state.awaited = child;
    // The parent holds the child strongly through awaited, so the way back is weak to avoid an
    // ownership cycle.
    if (child) child->waiters.push_back(state.self);
}

}  // namespace detail

SequenceRunner::~SequenceRunner() {
    StopAll();
}

// Runs the sequence up to its first wait before returning, so the handle may already be finished.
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
        // Release passed ownership here, so the coroutine has to be destroyed by hand.
        coroutine.destroy();
        state->finished = true;
        state->stopped = true;
        return SequenceHandle(state);
    }
    // Must precede the first resume: the promise's awaits and yields go through this pointer. The
    // body hasn't run yet, as the coroutine starts suspended.
    coroutine.promise().state = state.get();
    state->coroutine = coroutine;
    state->runnerSlot = _sequences.size();
    _sequences.push_back(state);
    _slots.emplace_back();
    _flags.push_back(0);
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
            // A condition that throws is logged and leaves ready false, so it is asked again next
            // frame.
            Scene::Guard("wait condition", state.where, [&] { ready = state.condition(); });
            return ready;
        }
        case SequenceWait::EndOfFrame:
            // Only ResumeEndOfFrame resumes these.
            return false;
        case SequenceWait::Sequence:
            return !state.awaited || state.awaited->finished;
    }
    return false;
}

void SequenceRunner::Resume(const std::shared_ptr<SequenceState>& state) {
    if (state->finished || state->running) return;
    // The old wait is cleared before resuming, not after, because the body writes its next wait
    // and condition during resume().
    state->wait = SequenceWait::None;
    state->condition = nullptr;
    state->awaited.reset();
    state->running = true;
    state->coroutine.resume();
    state->running = false;
    Mirror(*state);
    // Checked before done(), which is also true after an escaped exception. Such a sequence counts
    // as finished, not stopped, and its waiters continue.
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

void SequenceRunner::Finish(const std::shared_ptr<SequenceState>& finishing, bool stopped) {
    if (finishing->finished) return;
    // Held here: the table's own reference is let go below.
    const std::shared_ptr<SequenceState> state = finishing;
    // Set before the coroutine is destroyed: destructors of its locals may call back in, and a
    // second Finish then returns at once.
    state->finished = true;
    state->stopped = stopped;
    const size_t slot = state->runnerSlot;
    if (slot < _sequences.size() && _sequences[slot] == state) {
        // The table lets go at once: a state nobody else holds goes when this returns, with
        // whatever its wait condition captured, not at the next compaction.
        _sequences[slot].reset();
        // ResumeFrame reads the table pointer without a null check; this due frame makes it skip
        // the emptied slot.
        _slots[slot].dueFrame = std::numeric_limits<int64_t>::max();
        _flags[slot] = Finished;
        ++_finishedInTable;
    }
    if (Component* owner = state->owner.Get()) --owner->_sequenceCount;
    if (state->coroutine) {
        state->coroutine.destroy();
        state->coroutine = {};
    }
    // Whoever waits for this sequence continues in the same frame, as soon as it ends.
    auto waiters = std::move(state->waiters);
    for (auto& weak : waiters) {
        auto waiter = weak.lock();
        // The waiter may have been stopped or have moved on to another wait since it registered.
        if (!waiter || waiter->finished || waiter->wait != SequenceWait::Sequence ||
            waiter->awaited != state)
            continue;
        // A waiter whose owner is inactive stays in the table, and the next ResumeFrame finishes
        // it as stopped.
        if (OwnerAlive(*waiter)) Resume(waiter);
    }
}

void SequenceRunner::Stop(const std::shared_ptr<SequenceState>& state) {
    if (!state || state->finished) return;
    // A coroutine may only be destroyed while suspended.
    if (state->running) {
        // Stopping itself: it ends at its next wait.
        state->stopRequested = true;
        return;
    }
    Finish(state, true);
}

void SequenceRunner::StopOwnedBy(const Component& owner) {
    // The count spares owners without sequences a scan of the whole table.
    if (owner._sequenceCount == 0) return;
    for (size_t i = 0; i < _sequences.size(); ++i) {
        if (_flags[i] & Finished) continue;
        auto state = _sequences[i];
        if (!state->finished && state->owner.Get() == &owner) Stop(state);
    }
}

void SequenceRunner::StopAll() {
    // The size is read anew each time round, so sequences started by a resumed waiter are stopped
    // too.
    for (size_t i = 0; i < _sequences.size(); ++i) {
        if (_flags[i] & Finished) continue;
        auto state = _sequences[i];
        if (!state->finished) Stop(state);
    }
    _sequences.clear();
    _slots.clear();
    _flags.clear();
    _finishedInTable = 0;
    _endOfFrameWaits = false;
}

void SequenceRunner::Mirror(const SequenceState& state) {
    const size_t slot = state.runnerSlot;
    if (slot >= _slots.size() || _sequences[slot].get() != &state || (_flags[slot] & Finished))
        return;
    constexpr double Always = -std::numeric_limits<double>::infinity();
    Slot& due = _slots[slot];
    _flags[slot] = 0;
    switch (state.wait) {
        case SequenceWait::Frames:
            due = {state.untilFrame, Always};
            break;
        case SequenceWait::Seconds:
            // WaitSeconds{0.5} at frame 10, time 2.0, becomes {11, 2.5}; ResumeFrame passes over
            // it until both are reached.
            due = {state.untilFrame, state.untilTime};
            break;
        case SequenceWait::EndOfFrame:
            due = {std::numeric_limits<int64_t>::max(), Always};
            _flags[slot] = AtEndOfFrame;
            _endOfFrameWaits = true;
            break;
        default:
            // Conditions and awaited sequences have no known due time, so they always pass the
            // table test and Ready decides.
            due = {std::numeric_limits<int64_t>::min(), Always};
            break;
    }
}

void SequenceRunner::ResumeFrame() {
    const int64_t frame = _scene.time().frameCount;
    const double now = _scene.time().time;
    // Sequences started during the pass lie beyond this count; they have already run to their
    // first wait.
    const size_t count = _sequences.size();
    for (size_t i = 0; i < count; ++i) {
        // By index: a resumed sequence may start others, which grows the tables.
        if (frame < _slots[i].dueFrame || now < _slots[i].dueTime) continue;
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
    CompactIfWorthIt();
}

void SequenceRunner::ResumeEndOfFrame() {
    if (!_endOfFrameWaits) {
        CompactIfWorthIt();
        return;
    }
    // Cleared before the loop, because Mirror sets it again when a resumed sequence waits for
    // another end of frame.
    _endOfFrameWaits = false;
    _inEndOfFrame = true;
    const int64_t frame = _scene.time().frameCount;
    const size_t count = _sequences.size();
    for (size_t i = 0; i < count; ++i) {
        if (!(_flags[i] & AtEndOfFrame)) continue;
        SequenceState* raw = _sequences[i].get();
        if (raw->finished || raw->wait != SequenceWait::EndOfFrame) continue;
        if (raw->untilFrame > frame) {
            _endOfFrameWaits = true;  // waits for the end of the next frame
            continue;
        }
        std::shared_ptr<SequenceState> state = _sequences[i];
        if (!OwnerAlive(*state)) {
            Finish(state, true);
            continue;
        }
        Resume(state);
    }
    _inEndOfFrame = false;
    CompactIfWorthIt();
}

void SequenceRunner::CompactIfWorthIt() {
    // A finished slot costs a pass two comparisons; compacting renumbers every survivor.
    // Compacting once a quarter has finished keeps both small.
    if (_finishedInTable == 0) return;
    // With 100 slots, 24 finished ones are left alone and the 25th triggers compaction; tables of
    // up to 64 compact as soon as one has finished.
    if (_sequences.size() > 64 && _finishedInTable * 4 < _sequences.size()) return;
    size_t to = 0;
    for (size_t from = 0; from < _sequences.size(); ++from) {
        if (_flags[from] & Finished) continue;
        if (to != from) {
            _sequences[to] = std::move(_sequences[from]);
            _slots[to] = _slots[from];
            _flags[to] = _flags[from];
            // Finish and Mirror find the entry through this index and would ignore the sequence if
            // it were stale. Survivors keep their order.
            _sequences[to]->runnerSlot = to;
        }
        ++to;
    }
    _sequences.resize(to);
    _slots.resize(to);
    _flags.resize(to);
    _finishedInTable = 0;
}

size_t SequenceRunner::runningCount() const {
    return _sequences.size() - _finishedInTable;
}

}  // namespace tessellon
