/*
 * Uploads a mesh as one interleaved vertex buffer and one index buffer, tied together by a vertex
 * array, and draws it whole or as an instanced index range. The constructor fills the buffers; a
 * rejected mesh leaves the object with no GL names and an index count of 0, which both draw
 * methods test first. Moving hands the names over and zeroes the source, so that one object
 * deletes them.
 */
#include "platform/render/gl/gl_mesh.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <epoxy/gl.h>

namespace tessellon {

GlMesh::GlMesh(const Mesh& mesh) {
    if (!mesh.IsWellFormed() || mesh.EmptyGeometry()) return;
    // Interleaved: position (3), normal (3), uv (2).
    std::vector<float> vertices;
    vertices.reserve(mesh.positions.size() * 8);
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const auto& p = mesh.positions[i];
        const auto& n = mesh.normals[i];
        const auto& t = mesh.uvs[i];
        vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
    }
    glGenVertexArrays(1, &_vao);
    glBindVertexArray(_vao);
    glGenBuffers(2, _buffers);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    // Eight floats make 32 bytes a vertex: position at 0, normal at 12, uv at 24.
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(6 * sizeof(float)));
    // Unbound so that later index buffer binds cannot replace the one this vertex array remembers.
    glBindVertexArray(0);
    _indexCount = static_cast<std::uint32_t>(mesh.indices.size());
}

GlMesh::~GlMesh() {
    Release();
}

// The members start at 0, so the Release inside the assignment has nothing to delete.
GlMesh::GlMesh(GlMesh&& other) noexcept {
    *this = std::move(other);
}

GlMesh& GlMesh::operator=(GlMesh&& other) noexcept {
    if (this != &other) {
        Release();
        _vao = std::exchange(other._vao, 0);
        _buffers[0] = std::exchange(other._buffers[0], 0);
        _buffers[1] = std::exchange(other._buffers[1], 0);
        _indexCount = std::exchange(other._indexCount, 0);
    }
    return *this;
}

// Leaves _indexCount alone: the destructor no longer needs it and move assignment overwrites it.
void GlMesh::Release() {
    if (_vao != 0) glDeleteVertexArrays(1, &_vao);
    if (_buffers[0] != 0) glDeleteBuffers(2, _buffers);
    _vao = 0;
    _buffers[0] = _buffers[1] = 0;
}

void GlMesh::Draw() const {
    if (_indexCount == 0) return;
    glBindVertexArray(_vao);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(_indexCount), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

void GlMesh::Bind() const {
    glBindVertexArray(_vao);
}

void GlMesh::DrawInstanced(std::uint32_t indexStart, std::uint32_t indexCount,
                           int instances) const {
    if (_indexCount == 0 || instances <= 0) return;
    if (indexStart >= _indexCount) return;
    // Cannot wrap after the check above. With 36 indices, a start of 30 and a count of 12, 6
    // indices are drawn.
    indexCount = std::min(indexCount, _indexCount - indexStart);
    glDrawElementsInstanced(
        GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
        reinterpret_cast<const void*>(std::uintptr_t(indexStart) * sizeof(std::uint32_t)),
        instances);
}

}  // namespace tessellon
