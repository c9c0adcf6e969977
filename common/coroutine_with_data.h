#pragma once

#include <any>

#include "platform/engine/component.h"
#include "platform/engine/sequence.h"

namespace tessellon {

// Runs a request sequence on an owner component and keeps what it yielded last. The caller
// awaits `coroutine` (the helper's own sequence, which ends when the request does) and then
// reads `result()`.
class CoroutineWithData {
public:
    CoroutineWithData(Component& owner, Sequence target);

    SequenceHandle coroutine;
    // The last value the request yielded; empty when it yielded nothing.
    const std::any& result() const { return _target.LastValue(); }
    template <class T>
    const T* ResultAs() const {
        return _target.LastValueAs<T>();
    }

private:
    SequenceHandle _target;
};

}  // namespace tessellon
