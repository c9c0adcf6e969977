#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/render/mesh.h"

namespace tessellon {

// Holds the mesh that the object's MeshRenderer draws. Meshes are immutable and shared: many
// holders may show the same mesh, and replacing it here never changes the mesh itself.
class MeshFilter : public Component {
public:
    MeshFilter() = default;
    explicit MeshFilter(std::shared_ptr<const Mesh> mesh) : sharedMesh(std::move(mesh)) {}

    // Null shows nothing.
    std::shared_ptr<const Mesh> sharedMesh;
};

}  // namespace tessellon
