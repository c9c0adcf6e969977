/*
 * Resolves the held and placed templates of each catalogue brick when the component awakes, then
 * serves them from a map. It can also warm a brick's geometry by making a throwaway placed brick.
 */
#include "catalogue/brick_prefab_cache.h"

#include <random>

#include "catalogue/brick_data.h"
#include "catalogue/brick_geometry_rebuilder.h"
#include "common/scene_singleton.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

BrickPrefabCache* BrickPrefabCache::GetInstance() {
    return SceneSingleton<BrickPrefabCache>::ByType(
        SceneSingleton<BrickPrefabCache>::Policy::FindOnce);
}

void BrickPrefabCache::Awake() {
    SceneSingleton<BrickPrefabCache>::Register(this);
    GenerateCache();
}

void BrickPrefabCache::GenerateCache() {
    std::map<std::string, const Resources::TemplateFactory*, std::less<>> cache;
    const Resources& resources = scene().resources();
    for (const BrickData::Brick& brick : BrickData::AllBricks()) {
        std::string placed = brick.PrefabName + std::string(PlacedSuffix);
        // Missing templates are stored as null, which lets Get tell a known name without a
        // template (silent null) from an unknown name (logged).
        cache[brick.PrefabName] = resources.FindTemplate(brick.PrefabName);
        cache[placed] = resources.FindTemplate(placed);
    }
    // The map is filled locally and moved in at the end, so a rebuild replaces the old one whole.
    _brickPrefabCache = std::move(cache);
}

const Resources::TemplateFactory* BrickPrefabCache::Get(std::string_view brickName) const {
    if (!_brickPrefabCache) return nullptr;
    auto it = _brickPrefabCache->find(brickName);
    if (it == _brickPrefabCache->end()) {
        Log::Error("BrickPrefabCache: " + std::string(brickName) + " is not a brick template");
        return nullptr;
    }
    return it->second;
}

void BrickPrefabCache::WarmGeometryAndOutlines(std::string_view placedBrickPrefab) {
    GameObject* brick = scene().Instantiate(placedBrickPrefab, glm::vec3(0.0f, -50.0f, 0.0f),
                                            glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (!brick) return;
    // The generator is static, so it is seeded once and successive calls draw different points of
    // one sequence. The uuid is a decimal number from 0 to 999999.
    static std::mt19937 random{std::random_device{}()};
    const std::string uuid = std::to_string(std::uniform_int_distribution<int>(0, 999999)(random));
    if (BrickGeometryRebuilder* rebuilder = BrickGeometryRebuilder::Find()) {
        rebuilder->WarmPlacedBrick(*brick, uuid);
    } else {
        Log::Warning("BrickPrefabCache: no brick mesh recalculator to warm geometry with");
        // With a rebuilder the brick's removal is handed over; without one it has to be destroyed
        // here or it would stay in the scene.
        scene().Destroy(brick);
    }
}

}  // namespace tessellon
