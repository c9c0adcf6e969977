/*
 * Copies the rig's head and hand transforms onto the local player's avatar late in each frame, and
 * builds the three-part object tree that avatars start from.
 */
#include "platform/room/avatar.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/room/networked_transform.h"

namespace tessellon {
namespace {

// Either handle may be empty, in which case the target keeps its last pose.
void Follow(const Handle<Transform>& source, const Handle<Transform>& target) {
    if (source && target) target->SetPositionAndRotation(source->position(), source->rotation());
}

}  // namespace

void Avatar::LateUpdate() {
    // Other players' avatars are left alone here, so nothing overwrites the poses set for them
    // elsewhere.
    if (!_local) return;
    Follow(_rigHead, head);
    Follow(_rigLeftHand, leftHand);
    Follow(_rigRightHand, rightHand);
}

void BuildAvatarParts(GameObject& root) {
    auto* avatar = root.AddComponent<Avatar>();
    const auto part = [&](const char* name) {
        GameObject* child = root.scene().CreateGameObject(name, &root.transform());
        child->AddComponent<NetworkedTransform>();
        return Handle<Transform>(&child->transform());
    };
    avatar->head = part("Head");
    avatar->leftHand = part("LeftHand");
    avatar->rightHand = part("RightHand");
}

}  // namespace tessellon
