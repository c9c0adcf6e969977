#pragma once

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
    void Compact();

    Scene& _scene;
    std::vector<std::shared_ptr<SequenceState>> _sequences;
    bool _inEndOfFrame = false;
    int _finishedSinceCompact = 0;
};

}  // namespace tessellon
