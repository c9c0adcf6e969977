#pragma once

#include <vector>

#include "platform/engine/component.h"

namespace tessellon {

class Collider;

// On every brick a player can hold. Placed bricks keep their connectors as records until
// something needs them as objects; before each physics step this has the connector objects of
// the placed bricks within reach of this brick's connectors made (or kept, see
// ConnectorObjectKeeper), so that the trigger volumes of both meet as they always have (the snap
// detection reads what they touch).
class MakeConnectorsNearby final : public Component {
public:
    // How far past this brick's own connector volumes a placed brick's boxes may lie for its
    // connectors to be made: more than a connector volume reaches out of its brick.
    static constexpr float Margin = 0.08f;

    void FixedUpdate() override;

    // The radius around the brick's origin within which placed bricks are asked.
    float Reach() const;

private:
    std::vector<Collider*> _found;
};

}  // namespace tessellon
