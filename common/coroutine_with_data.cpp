/*
 * Starts the request on the owner first, then a second sequence there that only waits for it to
 * end.
 */
#include "common/coroutine_with_data.h"

namespace tessellon {
namespace {

Sequence AwaitTarget(SequenceHandle target) {
    co_await target;
}

}  // namespace

CoroutineWithData::CoroutineWithData(Component& owner, Sequence target) {
    _target = owner.StartSequence(std::move(target));
    coroutine = owner.StartSequence(AwaitTarget(_target));
}

}  // namespace tessellon
