/*
 * Builds, joins and checks indexed triangle meshes and measures their bounds. AddVertex hands out
 * the indices that AddTriangle takes, and new triangles extend the last sub-mesh, so sub-meshes
 * grow in index-list order. Append copies another mesh's vertices first and then its triangles,
 * shifted to the new vertex positions. IsWellFormed tests the layout that these steps build up.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace tessellon {

void Bounds::Encapsulate(const glm::vec3& point) {
    min = glm::min(min, point);
    max = glm::max(max, point);
}

void Bounds::Encapsulate(const Bounds& other) {
    // An empty box has its min at 1e30 and its max at -1e30; taking those in as points would
    // stretch this box to both extremes.
    if (other.Empty()) return;
    Encapsulate(other.min);
    Encapsulate(other.max);
}

Bounds Mesh::CalculateBounds() const {
    Bounds bounds;
    for (std::uint32_t index : indices) {
        // Out-of-range indices are skipped; if none is valid, the result stays empty.
        if (index < positions.size()) bounds.Encapsulate(positions[index]);
    }
    return bounds;
}

std::uint32_t Mesh::AddVertex(const glm::vec3& position, const glm::vec3& normal,
                              const glm::vec2& uv) {
    positions.push_back(position);
    normals.push_back(normal);
    uvs.push_back(uv);
    return static_cast<std::uint32_t>(positions.size() - 1);
}

void Mesh::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (subMeshes.empty()) subMeshes.push_back({static_cast<std::uint32_t>(indices.size()), 0});
    indices.insert(indices.end(), {a, b, c});
    subMeshes.back().indexCount += 3;
}

void Mesh::BeginSubMesh() {
    subMeshes.push_back({static_cast<std::uint32_t>(indices.size()), 0});
}

void Mesh::Append(const Mesh& other, const glm::mat4& transform, SubMeshMode mode) {
    // Taken before vertices are added: with 4 vertices here, index 2 of `other` becomes 6.
    const auto base = static_cast<std::uint32_t>(positions.size());
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(transform)));
    const bool mirrored = glm::determinant(glm::mat3(transform)) < 0.0f;
    for (std::size_t i = 0; i < other.positions.size(); ++i) {
        positions.push_back(glm::vec3(transform * glm::vec4(other.positions[i], 1.0f)));
        glm::vec3 n = i < other.normals.size() ? normalMatrix * other.normals[i] : glm::vec3(0);
        const float length = glm::length(n);
        // A missing or zero normal stays zero, since dividing by its length would give NaN.
        normals.push_back(length > 0.0f ? n / length : n);
        uvs.push_back(i < other.uvs.size() ? other.uvs[i] : glm::vec2(0.0f));
    }
    auto appendRange = [&](std::uint32_t start, std::uint32_t count) {
        const std::uint32_t end = std::min<std::uint32_t>(
            start + count, static_cast<std::uint32_t>(other.indices.size()));
        // Takes whole triangles only, within the clipped range: a count of 7 yields two triangles
        // and drops the last index.
        for (std::uint32_t i = start; i + 3 <= end; i += 3) {
            std::uint32_t a = other.indices[i] + base;
            std::uint32_t b = other.indices[i + 1] + base;
            std::uint32_t c = other.indices[i + 2] + base;
            // Mirroring reverses the winding, so swapping two corners turns the face back to the
            // side its normals point to.
            if (mirrored) std::swap(b, c);
            indices.insert(indices.end(), {a, b, c});
        }
    };
    if (mode == SubMeshMode::Merge) {
        if (subMeshes.empty()) BeginSubMesh();
        const auto before = static_cast<std::uint32_t>(indices.size());
        appendRange(0, static_cast<std::uint32_t>(other.indices.size()));
        subMeshes.back().indexCount += static_cast<std::uint32_t>(indices.size()) - before;
        return;
    }
    for (const SubMesh& sub : other.subMeshes) {
        BeginSubMesh();
        const auto before = static_cast<std::uint32_t>(indices.size());
        appendRange(sub.indexStart, sub.indexCount);
        // Counts what was actually appended, which can be less than sub.indexCount after clipping.
        subMeshes.back().indexCount = static_cast<std::uint32_t>(indices.size()) - before;
    }
}

bool Mesh::IsWellFormed() const {
    if (normals.size() != positions.size() || uvs.size() != positions.size()) return false;
    if (indices.size() % 3 != 0) return false;
    for (std::uint32_t index : indices) {
        if (index >= positions.size()) return false;
    }
    // Each sub-mesh must start where the previous one ended: {0, 6} and {6, 3} cover exactly 9
    // indices.
    std::uint32_t next = 0;
    for (const SubMesh& sub : subMeshes) {
        if (sub.indexStart != next || sub.indexCount % 3 != 0) return false;
        next += sub.indexCount;
    }
    return next == indices.size();
}

}  // namespace tessellon
