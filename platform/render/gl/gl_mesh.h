#pragma once

#include <cstdint>

#include "platform/render/mesh.h"

namespace tessellon {

// A mesh uploaded to the GPU (positions, normals, UVs, indices; all sub-meshes drawn with one
// material). Made and destroyed with a current GlContext; move-only.
class GlMesh {
public:
    explicit GlMesh(const Mesh& mesh);
    ~GlMesh();
    GlMesh(GlMesh&& other) noexcept;
    GlMesh& operator=(GlMesh&& other) noexcept;
    GlMesh(const GlMesh&) = delete;
    GlMesh& operator=(const GlMesh&) = delete;

    void Draw() const;
    std::uint32_t IndexCount() const { return _indexCount; }

private:
    void Release();
    unsigned int _vao = 0;
    unsigned int _buffers[2] = {0, 0};
    std::uint32_t _indexCount = 0;
};

}  // namespace tessellon
