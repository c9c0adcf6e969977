/*
 * Keeps one numbered material copy per mesh, made on the first request and looked up afterwards.
 */
#include "rendering/brick_render_queue_sorter.h"

namespace tessellon {

std::shared_ptr<Material> SortedMaterials::SortedMaterialFromMesh(
    const std::shared_ptr<const Mesh>& mesh, const std::shared_ptr<Material>& sharedMaterial) {
    if (!mesh) return nullptr;
    auto it = _meshToMatMap.find(mesh);
    if (it != _meshToMatMap.end()) return it->second;
    return GenerateMaterialForMesh(mesh, sharedMaterial);
}

std::shared_ptr<Material> SortedMaterials::GenerateMaterialForMesh(
    const std::shared_ptr<const Mesh>& mesh, const std::shared_ptr<Material>& sharedMaterial) {
    if (!mesh || !sharedMaterial) return nullptr;
    std::shared_ptr<Material> material = sharedMaterial->Copy();
    // Starting at 5, three new meshes get 5, 6 and 7; generating again for the first replaces its
    // copy with one numbered 8.
    material->renderQueue = nextRenderQueue++;
    _meshToMatMap[mesh] = material;
    return material;
}

SortedMaterials& BrickRenderQueueSorter::Instance() {
    // Constructed on first use, then shared by the static functions.
    static SortedMaterials instance;
    return instance;
}

}  // namespace tessellon
