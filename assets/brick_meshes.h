#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/render/mesh.h"

namespace tessellon {

// Names of the groups of a modular model, as the placed-brick geometry selects them.
inline constexpr std::string_view StudsGroup = "Studs";
inline constexpr std::string_view TubesGroup = "Tubes";
inline constexpr std::string_view BodyGroup = "Body";
inline constexpr std::string_view FlatBodyGroup = "FlatBody";

// One mesh holder of a modular model: an object named `name` under the group `group`, placed
// at a local pose relative to the modular model (model units: world / ModelScale).
struct ModularBrickPart {
    std::string group;
    std::string name;
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::shared_ptr<const Mesh> mesh;
};

// A brick type split into parts. "Studs": one part per male connector, named like it, all
// sharing one stud mesh that stands on its local origin and rises along local +y. "Tubes":
// the tubes or bars underneath (absent where the brick has none). "Body": the body with its
// hollow underside. "FlatBody": the body closed underneath. Other groups (a plant's leaves)
// are always drawn. Parts come in that group order.
struct ModularBrickModel {
    std::string prefabName;
    std::vector<ModularBrickPart> parts;

    // The parts of one group, in order.
    std::vector<const ModularBrickPart*> Group(std::string_view group) const;
};

// The modular model of a catalogue type, or nothing for an unknown PrefabName.
std::optional<ModularBrickModel> BuildModularBrickModel(std::string_view prefabName);

// The complete mesh (the whole brick as one piece as it looks when held: studs, tubes, hollow
// body and any other parts, one sub-mesh), in model units; nothing for an unknown PrefabName.
std::optional<Mesh> BuildCompleteBrickMesh(std::string_view prefabName);

// The same, built once per type and shared; null for an unknown PrefabName. Thread-safe.
std::shared_ptr<const Mesh> CompleteBrickMesh(std::string_view prefabName);

// The resource path of a type's complete mesh: "BrickModels/" + its CompleteMeshPath.
std::optional<std::string> CompleteBrickMeshResourcePath(std::string_view prefabName);

}  // namespace tessellon
