/*
 * Rebuilds a mesh in place with meshoptimizer: the three vertex streams are interleaved, welded
 * and indexed anew, the triangles reordered within each sub-mesh, and the vertices that remain
 * split back into streams. The passes work on local copies, and a mesh with indices is written to
 * only after the last one. Their order matters: the overdraw pass starts from the cache-optimised
 * triangles, and the fetch pass follows the final index order.
 */
#include "platform/render/mesh_optimize.h"

#include <vector>

#include <meshoptimizer.h>

#include "platform/engine/log.h"

namespace tessellon {
namespace {

// One interleaved vertex; its bytes are what welding compares, so it must have no padding.
struct PackedVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;
};
static_assert(sizeof(PackedVertex) == 8 * sizeof(float));

// Overdraw reordering may lengthen the vertex-cache path by this factor at most.
constexpr float OverdrawThreshold = 1.05f;

}  // namespace

bool OptimizeMesh(Mesh& mesh) {
    if (!mesh.IsWellFormed()) {
        Log::Error("OptimizeMesh: mesh \"" + mesh.name + "\" is not well formed; left unchanged");
        return false;
    }
    // Returning here also guarantees at least one welded vertex further down, where the address of
    // welded[0] is taken.
    if (mesh.indices.empty()) {
        mesh.positions.clear();
        mesh.normals.clear();
        mesh.uvs.clear();
        return true;
    }
    const std::size_t vertexCount = mesh.positions.size();
    std::vector<PackedVertex> packed(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        packed[i] = {mesh.positions[i], mesh.normals[i], mesh.uvs[i]};
    }

    // remap gives each old vertex its new number: if vertices 0 and 2 of three are identical and
    // all are used, it holds {0, 1, 0} and unique is 2.
    std::vector<unsigned int> remap(vertexCount);
    const std::size_t unique =
        meshopt_generateVertexRemap(remap.data(), mesh.indices.data(), mesh.indices.size(),
                                    packed.data(), vertexCount, sizeof(PackedVertex));
    std::vector<PackedVertex> welded(unique);
    meshopt_remapVertexBuffer(welded.data(), packed.data(), vertexCount, sizeof(PackedVertex),
                              remap.data());
    std::vector<unsigned int> indices(mesh.indices.size());
    meshopt_remapIndexBuffer(indices.data(), mesh.indices.data(), mesh.indices.size(),
                             remap.data());

    // Triangles never move between sub-meshes: each range is reordered on its own.
    std::vector<unsigned int> scratch;
    for (const SubMesh& sub : mesh.subMeshes) {
        if (sub.indexCount == 0) continue;
        unsigned int* range = indices.data() + sub.indexStart;
        // Each pass reads the previous order from scratch and writes over the same range, so the
        // sub-mesh keeps its start and count.
        scratch.assign(range, range + sub.indexCount);
        meshopt_optimizeVertexCache(range, scratch.data(), sub.indexCount, unique);
        scratch.assign(range, range + sub.indexCount);
        meshopt_optimizeOverdraw(range, scratch.data(), sub.indexCount, &welded[0].position.x,
                                 unique, sizeof(PackedVertex), OverdrawThreshold);
    }

    std::vector<PackedVertex> ordered(unique);
    // Numbers vertices by their first appearance in the index list and rewrites indices to match,
    // so both results must be stored together.
    const std::size_t used =
        meshopt_optimizeVertexFetch(ordered.data(), indices.data(), indices.size(), welded.data(),
                                    unique, sizeof(PackedVertex));

    mesh.positions.resize(used);
    mesh.normals.resize(used);
    mesh.uvs.resize(used);
    for (std::size_t i = 0; i < used; ++i) {
        mesh.positions[i] = ordered[i].position;
        mesh.normals[i] = ordered[i].normal;
        mesh.uvs[i] = ordered[i].uv;
    }
    mesh.indices.assign(indices.begin(), indices.end());
    return true;
}

// Counts the elements in use; spare vector capacity and the name are left out.
std::size_t MeshMemoryBytes(const Mesh& mesh) {
    return mesh.positions.size() * sizeof(glm::vec3) + mesh.normals.size() * sizeof(glm::vec3) +
           mesh.uvs.size() * sizeof(glm::vec2) + mesh.indices.size() * sizeof(std::uint32_t) +
           mesh.subMeshes.size() * sizeof(SubMesh);
}

}  // namespace tessellon
