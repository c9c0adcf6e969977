/*
 * Turns a shared layout into positions on the brick and into live connector objects.
 */
#include "snapping/connector_layout.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "snapping/lego_connector_script.h"

namespace tessellon {

// The group is neither turned nor scaled, so adding its offset is enough: a female group at (0,
// -0.5, 0) and an entry at (1, 0, 2) give (1, -0.5, 2). The index must be below the size of the
// chosen list.
glm::vec3 ConnectorLayout::BrickLocalPosition(bool isFemale, size_t index) const {
    return isFemale ? femaleGroupPosition + female[index].localPosition : male[index].localPosition;
}

// The female flag must agree with the group and with the list the entry came from, since it
// decides both the tag and the script's kind.
LegoConnectorScript* MakeConnectorObject(GameObject& group, const ConnectorLayout& layout,
                                         const ConnectorLayout::Entry& entry, bool female,
                                         bool placed, int layer) {
    GameObject* connector = group.scene().CreateGameObject(entry.name, &group.transform());
    connector->SetLayer(layer);
    connector->SetTag(
        std::string(female ? LegoConnectorScript::FemaleTag : LegoConnectorScript::MaleTag));
    connector->transform().SetLocalPositionAndRotation(entry.localPosition, entry.localRotation);
    connector->transform().SetLocalScale(layout.volumeScale);
    auto* volume = connector->AddComponent<BoxCollider>();
    volume->SetIsTrigger(true);
    auto* script = connector->AddComponent<LegoConnectorScript>();
    script->female = female;
    script->placed = placed;
    return script;
}

}  // namespace tessellon
