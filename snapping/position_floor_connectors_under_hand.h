#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Transform;

// Keeps a patch of floor connectors under a hand, on the stud grid at floor height, so that a
// brick can be snapped onto the floor wherever the player builds. The grid line is the one
// toward zero from the hand (the remainder truncates toward zero).
class PositionFloorConnectorsUnderHand final : public Component {
public:
    static constexpr float _connectorInterval = 0.0560751f;

    Handle<Transform> hand;

    void Update() override;
};

}  // namespace tessellon
