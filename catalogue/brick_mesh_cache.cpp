/*
 * Keeps finished meshes by key so that bricks can share them, and remembers which performance mode
 * they belong to. A mode change empties the map and has the scene's rebuilder redo the stored
 * bricks.
 */
#include "catalogue/brick_mesh_cache.h"

#include "catalogue/brick_geometry_rebuilder.h"
#include "catalogue/brick_world_settings.h"
#include "common/scene_singleton.h"
#include "platform/engine/log.h"

namespace tessellon {

BrickMeshCache* BrickMeshCache::GetInstance() {
    return SceneSingleton<BrickMeshCache>::ByType(SceneSingleton<BrickMeshCache>::Policy::FindOnce);
}

void BrickMeshCache::Awake() {
    SceneSingleton<BrickMeshCache>::Register(this);
    _perfMode = BrickWorldSettings::SuperUltraPerformanceMode();
}

std::shared_ptr<const Mesh> BrickMeshCache::Get(std::string_view key) const {
    auto it = _meshCache.find(key);
    return it == _meshCache.end() ? nullptr : it->second;
}

void BrickMeshCache::Put(std::string key, std::shared_ptr<const Mesh> mesh) {
    // Replacing an entry drops only the cache's share of the old mesh; bricks still holding it
    // keep it alive.
    _meshCache.insert_or_assign(std::move(key), std::move(mesh));
}

void BrickMeshCache::ClearCacheAndRecalculateMeshes(bool perfModeEnabled) {
    if (perfModeEnabled == _perfMode) return;
    _perfMode = perfModeEnabled;
    // Clearing must precede the rebuild, or bricks could pick up meshes made for the previous
    // mode.
    Clear();
    if (BrickGeometryRebuilder* rebuilder = BrickGeometryRebuilder::Find()) {
        rebuilder->RecalculateStoredBricks();
    } else {
        Log::Warning(
            "BrickMeshCache: no brick mesh recalculator in the scene; bricks keep "
            "their meshes until they are recalculated");
    }
}

}  // namespace tessellon
