#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/sequence.h"

namespace tessellon {

class Component;
class Scene;

// Runs the scene's sequences: resumes each when its wait is over, stops those whose owner is
// gone or inactive, and logs an exception that escapes a sequence (ending only that sequence).
class SequenceRunner {
public:
    explicit SequenceRunner(Scene& scene) : _scene(scene) {}
    ~SequenceRunner();

    SequenceHandle Start(Component& owner, Sequence sequence);
    void Stop(const std::shared_ptr<SequenceState>& state);
    void StopOwnedBy(const Component& owner);
    void StopAll();

    // After the updates of a frame: frame, time, condition and sequence waits.
    void ResumeFrame();
    // At the end of the frame: end-of-frame waits.
    void ResumeEndOfFrame();

    bool inEndOfFrame() const { return _inEndOfFrame; }
    size_t runningCount() const;

    // Resumes one sequence now (used when a sequence it waits for has finished).
    void Resume(const std::shared_ptr<SequenceState>& state);

private:
    bool OwnerAlive(const SequenceState& state) const;
    bool Ready(const SequenceState& state) const;
    void Finish(const std::shared_ptr<SequenceState>& state, bool stopped);
    // Copies what the frame's passes read from a state into its slot and flags.
    void Mirror(const SequenceState& state);
    void CompactIfWorthIt();

    // When the frame's pass needs to look at a sequence: not before frame dueFrame and game time
    // dueTime. Waits on a frame count or a time are passed over without touching their states;
    // other waits are due at once (the state decides), finished sequences and end-of-frame
    // waits never.
    struct Slot {
        int64_t dueFrame = 0;
        double dueTime = 0;
    };
    enum Flag : uint8_t { Finished = 1, AtEndOfFrame = 2 };

    Scene& _scene;
    // In the order they were started; _slots[i] and _flags[i] mirror _sequences[i]. A finished
    // sequence leaves an empty slot until enough have finished that compacting is worth its pass.
    std::vector<std::shared_ptr<SequenceState>> _sequences;
    std::vector<Slot> _slots;
    std::vector<uint8_t> _flags;
    size_t _finishedInTable = 0;
    // Some sequence may wait for the end of this frame: without one, that pass is skipped.
    bool _endOfFrameWaits = false;
    bool _inEndOfFrame = false;
};

}  // namespace tessellon
