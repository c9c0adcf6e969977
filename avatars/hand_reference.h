#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class GameObject;

// The scene object named "HandReference" carries this: the rig's two hand objects, each with
// the toolkit's direct interactor (the grabbing hand) below it.
class HandReference final : public Component {
public:
    static constexpr const char* ObjectName = "HandReference";

    Handle<GameObject> leftHand;
    Handle<GameObject> rightHand;
};

}  // namespace tessellon
