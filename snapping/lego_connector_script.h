#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/physics/box_collider.h"

namespace tessellon {

class BoxCollider;
class BrickAttach;
class Collider;
class GameObject;
class Scene;

// A connector: the trigger volume at a stud (male) or at a place where a stud of another brick
// fits (female). Its object is a child of one of the brick's two connector groups, so the brick
// is the parent of its parent, and is tagged "Connector-Male" or "Connector-Female".
//
// While a brick is held the connector lists the opposite-kind connectors its volume touches;
// on a placed brick it knows whether another placed brick covers it. The volume is enabled
// exactly when the connector is neither covered nor out of render distance.
class LegoConnectorScript final : public Component {
public:
    static constexpr std::string_view MaleTag = "Connector-Male";
    static constexpr std::string_view FemaleTag = "Connector-Female";

    // Opposite-kind connectors touching this one, in order of arrival, without duplicates.
    std::vector<Handle<GameObject>> connectorsCollidingWith;
    bool female = false;  // template setting
    bool placed = false;  // template setting: a connector of a placed-brick template
    bool covered = false;
    bool outOfRenderDistance = false;

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    // The touching connector nearest to this one (box centres), or null; prunes destroyed
    // entries first. Entries 100 m or more away are never chosen; ties keep the earlier one.
    GameObject* ClosestConnector();
    // The world centre of the connector's box volume (its position when it has none).
    static glm::vec3 GetConnectorPosFromCollider(const GameObject& connector);

    // The brick whose body overlaps this connector's test box (centred on the connector, half
    // extents a quarter of its local scale, turned with it), other than this connector's own
    // brick; null when none. With allowedUuids given (whatever its text) only placed bricks are
    // considered, otherwise placed and loose ones. At most 4 colliders are examined.
    GameObject* BrickCollidingWith(std::optional<std::string_view> allowedUuids = std::nullopt);
    // The same test for a connector at that pose on the brick `own`, with or without its
    // object (a placed brick's connector kept as a record).
    static GameObject* BrickCollidingWithBox(Scene& scene, const glm::vec3& center,
                                             const glm::vec3& halfExtents,
                                             const glm::quat& rotation, const GameObject* own,
                                             bool placedOnly);

    // Recomputes `covered` against placed bricks. Only a placed connector becomes covered; an
    // uncovered result always clears it.
    void RecalculateEnabled();
    void EnableConnector();
    // Only on a placed connector.
    void DisableConnector();
    void SetOutOfRenderDistance(bool isOutOfRenderDistance);
    void SetConnectorColliderEnabled();

    // The brick's uuid followed by this connector's object name. Made when asked rather than
    // kept: a big room has hundreds of thousands of connectors and few are ever asked.
    std::string Uuid() const;

    // The tag of the connectors this one pairs with.
    std::string_view otherLabel() const { return female ? MaleTag : FemaleTag; }
    // Looked up rather than kept: a kept handle would cost every connector of a big room a
    // handle and an anchor on its volume.
    BoxCollider* volume() const;
    // The parent of its group; looked up rather than kept for the same reason.
    GameObject* brick() const;
};

}  // namespace tessellon
