#pragma once

#include <span>

#include <glm/mat4x4.hpp>

#include "platform/render/mesh.h"

namespace tessellon {

// One mesh to combine, placed by its transform (usually the part's local-to-world matrix, or
// its pose relative to the object that will show the result).
struct CombineInstance {
    const Mesh* mesh = nullptr;
    // -1 takes every sub-mesh; otherwise only that one.
    int subMeshIndex = -1;
    glm::mat4 transform{1.0f};
};

// Many meshes as one. With mergeSubMeshes every triangle goes into one sub-mesh (one material);
// without it each instance's sub-meshes are kept as sub-meshes of their own, in order. Without
// useMatrices the transforms are ignored. A null mesh or a sub-mesh index the mesh does not
// have is skipped with a logged error; the rest is combined. The meshes are not changed and
// need to live only for the call.
Mesh CombineMeshes(std::span<const CombineInstance> instances, bool mergeSubMeshes = true,
                   bool useMatrices = true);

}  // namespace tessellon
