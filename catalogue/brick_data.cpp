/*
 * Builds the brick list once from the compiled-in table and answers queries by scanning it.
 * Results are handed out as copies, so callers may sort or change them without touching the shared
 * list. Each copy still points to the same mesh.
 */
#include "catalogue/brick_data.h"

#include <algorithm>
#include <utility>

#include "catalogue/brick_catalogue_table.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

BrickData::Brick::Brick(std::string prefabName, std::string displayName, std::string category,
                        std::string completeMeshPath, float uiScaleModifier,
                        const glm::vec3& rotation, const glm::vec3& handSpawnerPositionOffset)
    : PrefabName(std::move(prefabName)),
      DisplayName(std::move(displayName)),
      CompleteMeshPath(std::move(completeMeshPath)),
      Category(std::move(category)),
      UIScaleModifier(uiScaleModifier),
      Rotation(rotation),
      HandSpawnerPositionOffset(handSpawnerPositionOffset) {
    // CompleteMeshPath is read here rather than the parameter, which was moved from in the
    // initialiser list.
    if (Scene* scene = Scene::Current()) {
        Mesh = scene->resources().Load<tessellon::Mesh>(std::string(MeshFolder) + CompleteMeshPath);
    }
}

const std::vector<BrickData::Brick>& BrickData::Bricks() {
    // The lambda runs on the first call only. A scene should be current by then, because entries
    // made without one keep a null mesh and the list is not built again.
    static const std::vector<Brick> bricks = [] {
        if (!Scene::Current()) {
            Log::Warning("BrickData: no scene to load brick meshes from; meshes stay empty");
        }
        std::vector<Brick> list;
        list.reserve(BrickCatalogueTable().size());
        for (const BrickCatalogueEntry& entry : BrickCatalogueTable()) {
            list.emplace_back(std::string(entry.prefabName), std::string(entry.displayName),
                              std::string(entry.category), std::string(entry.completeMeshPath),
                              entry.uiScaleModifier, entry.rotation,
                              entry.handSpawnerPositionOffset);
        }
        return list;
    }();
    return bricks;
}

std::vector<BrickData::Brick> BrickData::AllBricks() {
    // Sorting works on this copy, which leaves the shared list in catalogue order for the other
    // queries.
    std::vector<Brick> all = Bricks();
    SortResults(all);
    return all;
}

std::vector<BrickData::Brick> BrickData::BricksForCategory(std::string_view category) {
    std::vector<Brick> result;
    for (const Brick& brick : Bricks()) {
        if (brick.Category == category) result.push_back(brick);
    }
    return result;
}

BrickData::Brick BrickData::BrickByPrefabName(std::string_view prefabName) {
    for (const Brick& brick : Bricks()) {
        if (brick.PrefabName == prefabName) return brick;
    }
    return Brick();
}

BrickData::Brick BrickData::BrickByCompleteMeshName(std::string_view meshName) {
    Log::Info("Searching for: " + std::string(meshName));
    for (const Brick& brick : Bricks()) {
        // This is a substring match, so a short name can fit several paths and the earliest in
        // catalogue order wins. A fuller path narrows the result.
        if (brick.CompleteMeshPath.find(meshName) != std::string::npos) return brick;
    }
    return Brick();
}

void BrickData::SortResults(std::vector<Brick>& bricks) {
    // Less than zero gives the strict ordering std::sort requires; accepting zero as well would
    // break it for bricks of equal category.
    std::sort(bricks.begin(), bricks.end(),
              [](const Brick& a, const Brick& b) { return BrickCompare(a, b) < 0; });
}

int BrickData::BrickCompare(const Brick& a, const Brick& b) {
    // std::string::compare is a code-unit comparison, which is the ordinal order wanted here.
    const int order = a.Category.compare(b.Category);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace tessellon
