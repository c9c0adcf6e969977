#pragma once

#include <functional>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class GameObject;

// The scene object named "HandReference" carries this: the rig's two hand objects, and how to
// ask whether one of them (its direct interactor) holds something now.
class HandReference final : public Component {
public:
    static constexpr const char* ObjectName = "HandReference";

    Handle<GameObject> leftHand;
    Handle<GameObject> rightHand;
    // Whether the hand object's grabbing interactor holds an object; unset: it never does.
    std::function<bool(const GameObject& handObject)> holdsObject;
};

}  // namespace tessellon
