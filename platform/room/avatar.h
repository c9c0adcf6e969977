#pragma once

#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"

namespace tessellon {

// The root of an avatar template: a head and two hands, each carrying a NetworkedTransform.
// On the local player's avatar the three follow the rig's head and hands every frame.
class Avatar final : public Component {
public:
    Handle<Transform> head;
    Handle<Transform> leftHand;
    Handle<Transform> rightHand;

    // The client whose avatar this is.
    std::int32_t ownerId() const { return _ownerId; }
    bool isLocal() const { return _local; }

    void LateUpdate() override;

private:
    friend class AvatarRegistry;
    friend class RoomConnection;

    std::int32_t _ownerId = -1;
    bool _local = false;
    Handle<Transform> _rigHead;
    Handle<Transform> _rigLeftHand;
    Handle<Transform> _rigRightHand;
};

// Builds an avatar's object tree under `root`: the Avatar and its "Head", "LeftHand" and
// "RightHand", each with a NetworkedTransform. Avatar templates start from this and add their
// looks.
void BuildAvatarParts(GameObject& root);

}  // namespace tessellon
