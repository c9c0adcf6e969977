/*
 * Each frame the object moves to the grid point beside the hand, with its height held at 0.
 */
#include "snapping/position_floor_connectors_under_hand.h"

#include <cmath>

#include "platform/engine/transform.h"

namespace tessellon {

void PositionFloorConnectorsUnderHand::Update() {
    const Transform* handTransform = hand.Get();
    if (!handTransform) return;
    const glm::vec3 p = handTransform->position();
    // A hand at x = 0.13 leaves a remainder of about 0.0178 and gives 0.1122, two intervals; -0.13
    // gives -0.1122.
    transform().SetPosition(
        {p.x - std::fmod(p.x, _connectorInterval), 0.0f, p.z - std::fmod(p.z, _connectorInterval)});
}

}  // namespace tessellon
