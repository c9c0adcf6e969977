#pragma once

#include <cstdint>

#include "platform/render/mesh.h"

namespace tessellon {

// A mesh uploaded to the GPU (positions, normals, UVs, indices). Draw shows every sub-mesh;
// DrawInstanced one index range many times. A mesh that is not well formed uploads nothing
// and draws nothing. Made and destroyed with a current GlContext; move-only.
class GlMesh {
public:
    explicit GlMesh(const Mesh& mesh);
    ~GlMesh();
    GlMesh(GlMesh&& other) noexcept;
    GlMesh& operator=(GlMesh&& other) noexcept;
    GlMesh(const GlMesh&) = delete;
    GlMesh& operator=(const GlMesh&) = delete;

    void Draw() const;
    // `instances` copies of the index range, with whatever instance streams are bound to the
    // vertex array (attributes 3 and up); the vertex array must be bound (Bind).
    void DrawInstanced(std::uint32_t indexStart, std::uint32_t indexCount, int instances) const;
    void Bind() const;
    std::uint32_t IndexCount() const { return _indexCount; }
    bool Empty() const { return _indexCount == 0; }

private:
    void Release();
    unsigned int _vao = 0;
    unsigned int _buffers[2] = {0, 0};
    std::uint32_t _indexCount = 0;
};

}  // namespace tessellon
