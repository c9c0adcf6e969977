/*
 * Joins mesh instances into one new mesh in two passes. The first sums the sizes to reserve
 * storage; the second checks each instance and hands it to Mesh::Append, whole or cut down to one
 * sub-mesh by SubMeshOnly. An instance that fails a check is logged and left out.
 */
#include "platform/render/mesh_combine.h"

#include <string>

#include "platform/engine/log.h"

namespace tessellon {
namespace {

// The one sub-mesh of `source` as a mesh of its own. Carries every vertex; unused ones are what
// OptimizeMesh drops.
Mesh SubMeshOnly(const Mesh& source, const SubMesh& sub) {
    Mesh part;
    part.positions = source.positions;
    part.normals = source.normals;
    part.uvs = source.uvs;
    part.indices.assign(source.indices.begin() + sub.indexStart,
                        source.indices.begin() + sub.indexStart + sub.indexCount);
    // The copied indices now begin at 0, so the range does too, whatever sub.indexStart was.
    part.subMeshes.push_back({0, sub.indexCount});
    return part;
}

}  // namespace

Mesh CombineMeshes(std::span<const CombineInstance> instances, bool mergeSubMeshes,
                   bool useMatrices) {
    Mesh combined;
    std::size_t vertices = 0;
    std::size_t indices = 0;
    for (const CombineInstance& instance : instances) {
        // Passed over quietly here; the second loop logs it once.
        if (!instance.mesh) continue;
        vertices += instance.mesh->positions.size();
        indices += instance.mesh->indices.size();
    }
    combined.positions.reserve(vertices);
    combined.normals.reserve(vertices);
    combined.uvs.reserve(vertices);
    combined.indices.reserve(indices);
    // Made up front, so a merged result has one sub-mesh even when no instance contributes.
    if (mergeSubMeshes) combined.BeginSubMesh();

    const auto mode = mergeSubMeshes ? Mesh::SubMeshMode::Merge : Mesh::SubMeshMode::Keep;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const CombineInstance& instance = instances[i];
        if (!instance.mesh) {
            Log::Error("CombineMeshes: instance " + std::to_string(i) + " has no mesh; skipped");
            continue;
        }
        const glm::mat4 transform = useMatrices ? instance.transform : glm::mat4(1.0f);
        // Any negative index, not just -1, takes the whole mesh.
        if (instance.subMeshIndex < 0) {
            combined.Append(*instance.mesh, transform, mode);
            continue;
        }
        const auto& subs = instance.mesh->subMeshes;
        const auto index = static_cast<std::size_t>(instance.subMeshIndex);
        // Must come before SubMeshOnly, which builds iterators from this range without checking
        // it.
        if (index >= subs.size() ||
            subs[index].indexStart + subs[index].indexCount > instance.mesh->indices.size()) {
            Log::Error("CombineMeshes: mesh \"" + instance.mesh->name + "\" has no sub-mesh " +
                       std::to_string(instance.subMeshIndex) + "; skipped");
            continue;
        }
        combined.Append(SubMeshOnly(*instance.mesh, subs[index]), transform, mode);
    }
    return combined;
}

}  // namespace tessellon
