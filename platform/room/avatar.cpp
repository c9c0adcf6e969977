#include "platform/room/avatar.h"

namespace tessellon {
namespace {

void Follow(const Handle<Transform>& source, const Handle<Transform>& target) {
    if (source && target) target->SetPositionAndRotation(source->position(), source->rotation());
}

}  // namespace

void Avatar::LateUpdate() {
    if (!_local) return;
    Follow(_rigHead, head);
    Follow(_rigLeftHand, leftHand);
    Follow(_rigRightHand, rightHand);
}

}  // namespace tessellon
