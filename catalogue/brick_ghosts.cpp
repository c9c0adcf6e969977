/*
 * Makes ghost previews by instantiating one shared template and swapping in the mesh of the
 * requested brick type. The template check and the meshes are remembered in static state, which
 * outlives a scene.
 */
#include "catalogue/brick_ghosts.h"

#include "catalogue/brick_data.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/mesh_filter.h"

namespace tessellon {

bool BrickGhosts::GetGhostPrefab() {
    if (!_ghostPrefabLooked) {
        Scene* scene = Scene::Current();
        // Returning before the flag is set means a call without a scene settles nothing, and the
        // next call looks again.
        if (!scene) return false;
        _ghostPrefabLooked = true;
        _ghostPrefab = scene->resources().HasTemplate(GhostTemplateName);
    }
    return _ghostPrefab;
}

std::shared_ptr<const Mesh> BrickGhosts::GetBrickMesh(std::string_view prefabName) {
    auto it = MeshCache.find(prefabName);
    if (it != MeshCache.end()) return it->second;
    std::shared_ptr<const Mesh> mesh;
    const BrickData::Brick entry = BrickData::BrickByPrefabName(prefabName);
    Scene* scene = Scene::Current();
    if (entry.Found() && scene) {
        mesh = scene->resources().Load<Mesh>(std::string(BrickData::MeshFolder) +
                                             entry.CompleteMeshPath);
    }
    // A null mesh is stored as well, so a name that yielded nothing is not looked up a second
    // time.
    MeshCache.emplace(std::string(prefabName), mesh);
    return mesh;
}

GameObject* BrickGhosts::GhostForBrick(std::string_view prefabName) {
    Scene* scene = Scene::Current();
    if (!scene || !GetGhostPrefab()) {
        Log::Error("BrickGhosts: there is no \"BrickGhost\" template");
        return nullptr;
    }
    GameObject* ghost = scene->Instantiate(GhostTemplateName);
    if (!ghost) return nullptr;
    if (MeshFilter* filter = ghost->GetComponentInChildren<MeshFilter>(true)) {
        filter->sharedMesh = GetBrickMesh(prefabName);
    }
    return ghost;
}

}  // namespace tessellon
