#pragma once

#include <span>
#include <string_view>

#include <glm/vec3.hpp>

namespace tessellon {

// One row of the built-in brick catalogue, as compiled into the program. The prefab names are
// part of the stored-data format (brick records carry them as `type`) and never change.
struct BrickCatalogueEntry {
    std::string_view prefabName;
    std::string_view displayName;
    std::string_view category;
    std::string_view completeMeshPath;  // relative to "BrickModels/"
    float uiScaleModifier;
    glm::vec3 rotation;  // Euler degrees
    glm::vec3 handSpawnerPositionOffset;
};

// All 65 entries in catalogue order.
std::span<const BrickCatalogueEntry> BrickCatalogueTable();

// The entry with this prefab name (exact, case-sensitive), or null.
const BrickCatalogueEntry* FindCatalogueEntry(std::string_view prefabName);

}  // namespace tessellon
