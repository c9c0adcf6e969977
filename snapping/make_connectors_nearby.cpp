/*
 * Before each physics step a sphere query around this brick collects the colliders of placed
 * bricks, and each brick found that has a connector layout is reported to the
 * ConnectorObjectKeeper as needed. Reach sizes the sphere from this brick's own connectors. The
 * result buffer is kept between steps, so once grown it stays grown.
 */
#include "snapping/make_connectors_nearby.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "common/project_layers.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "snapping/brick_attach.h"
#include "snapping/connector_object_keeper.h"

namespace tessellon {
namespace {

constexpr size_t FirstBufferSize = 64;
// Doubling from 64 gets here in seven steps; at this size a full result is accepted as it is.
constexpr size_t LargestBufferSize = 8192;

}  // namespace

float MakeConnectorsNearby::Reach() const {
    const BrickAttach* attach = GetComponent<BrickAttach>();
    const Transform& t = transform();
    float reach = 0.0f;
    if (attach) {
        for (bool female : {false, true}) {
            for (size_t i = 0; i < attach->ConnectorCount(female); ++i) {
                const glm::vec3 position = attach->ConnectorPosition(female, i);
                const GameObject* connector =
                    attach->HasConnectorObjects()
                        ? (female ? attach->femaleConnectors[i] : attach->maleConnectors[i])
                        : nullptr;
                // Half the length of the scale vector is the half diagonal of a unit box so
                // scaled, which covers its corners at any rotation: (0.02, 0.02, 0.01) gives
                // 0.015.
                const float volume =
                    connector ? glm::length(connector->transform().lossyScale()) * 0.5f : 0.0f;
                reach = std::max(reach, glm::distance(position, t.position()) + volume);
            }
        }
    }
    return reach + Margin;
}

void MakeConnectorsNearby::FixedUpdate() {
    PhysicsWorld& physics = PhysicsWorld::Of(scene());
    const std::uint32_t placed = Layers::Bit(PlacedLegoLayer);
    const glm::vec3 centre = transform().position();
    const float reach = Reach();
    if (_found.empty()) _found.resize(FirstBufferSize);
    int count = 0;
    // A full buffer may have left bricks out: ask again with room for more.
    while (true) {
        count = physics.OverlapSphere(centre, reach, _found, placed, QueryTriggers::Ignore);
        // Only a count below the buffer size proves that nothing was left out.
        if (static_cast<size_t>(count) < _found.size() || _found.size() >= LargestBufferSize) break;
        _found.resize(_found.size() * 2);
    }
    ConnectorObjectKeeper& keeper = ConnectorObjectKeeper::Of(scene());
    for (int i = 0; i < count; ++i) {
        Collider* collider = _found[static_cast<size_t>(i)];
        BrickAttach* attach = collider->gameObject().GetComponentInParent<BrickAttach>();
        // A brick with several colliders in the sphere is reported once for each of them.
        if (attach && attach->connectorLayout) keeper.Need(*attach);
    }
}

}  // namespace tessellon
