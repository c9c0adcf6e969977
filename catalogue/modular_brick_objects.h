#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/render/mesh.h"

namespace tessellon {

class GameObject;

// Access to every brick type's modular model: the scene object carrying this component has one
// direct child per catalogue type, named after its PrefabName, whose children "Studs" (one part
// per stud, named like the brick's male connectors), "Tubes", "Body" (hollow underside) and
// "FlatBody" (closed underside) hold the parts' meshes. Every lookup is done once per name and
// then answered from a map, misses included. One per scene, found by type on first use.
class ModularBrickObjects final : public Component {
public:
    static constexpr std::string_view ObjectName = "ModularBrickObjects";

    // Null when the scene has none.
    static ModularBrickObjects* GetInstance();
    // Registers itself.
    void Awake() override;

    // The direct child named brickName, or null (an error is logged once for a missing one).
    GameObject* GetModularModel(std::string_view brickName);
    // The first mesh under "Body" / "FlatBody"; null (with a logged error) when the model or the
    // group is missing.
    std::shared_ptr<const Mesh> GetHollowMesh(std::string_view brickName);
    std::shared_ptr<const Mesh> GetSolidMesh(std::string_view brickName);
    // The first mesh under "Studs"; null when the model has no studs.
    std::shared_ptr<const Mesh> GetStudMesh(std::string_view brickName);
    // World position of the modular model minus world position of the named stud part; nothing
    // when there is no such stud.
    std::optional<glm::vec3> GetStudOffsetFromCenter(std::string_view brickName,
                                                     std::string_view studName);

    // How many hierarchy searches the lookups have made (each name searches once).
    int searches() const { return _searches; }

private:
    std::shared_ptr<const Mesh> GroupMesh(std::string_view brickName, std::string_view group);

    std::map<std::string, Handle<GameObject>, std::less<>> _namesToModularModels;
    std::map<std::pair<std::string, int>, std::shared_ptr<const Mesh>> _namesAndHollowToMesh;
    std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> _namesToStudMeshes;
    std::map<std::pair<std::string, std::string>, std::optional<glm::vec3>>
        _namesAndStudNamesToStudOffset;
    int _searches = 0;
};

// The mesh of the first mesh holder on the object or its descendants, depth first; null when
// there is none.
std::shared_ptr<const Mesh> FirstMeshUnder(GameObject& object);

}  // namespace tessellon
