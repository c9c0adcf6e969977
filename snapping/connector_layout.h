#pragma once

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

class GameObject;
class LegoConnectorScript;

// Where a brick type's connectors sit, shared by every brick of the type: a placed brick keeps
// only two bits per connector (covered, out of render distance) and this layout, and makes its
// connector objects from it when something needs them as objects (see
// BrickAttach::MakeConnectorObjects).
struct ConnectorLayout {
    struct Entry {
        std::string name;
        // Relative to the connector's group, which is not turned or scaled.
        glm::vec3 localPosition{0.0f};
        glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    };

    // The local scale of every connector's volume (a unit box).
    glm::vec3 volumeScale{1.0f};
    // The female group's position on the brick; the male group sits at the brick's origin.
    glm::vec3 femaleGroupPosition{0.0f};
    std::vector<Entry> male;
    std::vector<Entry> female;

    // A connector's position and turn on the brick (its group's offset included).
    glm::vec3 BrickLocalPosition(bool isFemale, size_t index) const;
    const Entry& At(bool isFemale, size_t index) const {
        return isFemale ? female[index] : male[index];
    }
};

// Makes one connector object under `group`: named and placed as the entry says, tagged by its
// kind, on the given layer, with its trigger volume and its script.
LegoConnectorScript* MakeConnectorObject(GameObject& group, const ConnectorLayout& layout,
                                         const ConnectorLayout::Entry& entry, bool female,
                                         bool placed, int layer);

}  // namespace tessellon
