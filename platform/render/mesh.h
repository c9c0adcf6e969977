#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

// An axis-aligned box; empty (min > max) until something is added.
struct Bounds {
    glm::vec3 min{1e30f};
    glm::vec3 max{-1e30f};

    bool Empty() const { return min.x > max.x; }
    glm::vec3 Center() const { return (min + max) * 0.5f; }
    glm::vec3 Size() const { return max - min; }
    void Encapsulate(const glm::vec3& point);
    void Encapsulate(const Bounds& other);
};

// A range of the index list drawn with one material.
struct SubMesh {
    std::uint32_t indexStart = 0;
    std::uint32_t indexCount = 0;
};

// A triangle mesh as the engine holds it: one vertex stream (position, normal, UV, all the same
// length) and a triangle list split into sub-meshes that together cover the index list in
// order. Winding: for a triangle (a, b, c) the geometric normal (b - a) x (c - a) points to the
// side the triangle faces, the side its vertex normals point to. Units are those of whoever
// built it. Plain data: copy it freely; share immutable ones through shared_ptr<const Mesh>.
class Mesh {
public:
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> indices;
    std::vector<SubMesh> subMeshes;

    std::size_t VertexCount() const { return positions.size(); }
    std::size_t TriangleCount() const { return indices.size() / 3; }
    bool EmptyGeometry() const { return indices.empty(); }

    // Bounds of the vertices that triangles use.
    Bounds CalculateBounds() const;

    // Adds a vertex and returns its index.
    std::uint32_t AddVertex(const glm::vec3& position, const glm::vec3& normal,
                            const glm::vec2& uv);
    // Adds a triangle to the last sub-mesh (making one if there is none).
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Starts a new, empty sub-mesh at the end of the index list.
    void BeginSubMesh();

    enum class SubMeshMode { Merge, Keep };
    // Appends `other` transformed by `transform` (normals by its inverse transpose,
    // renormalised; a mirroring transform flips the winding so that faces stay outward).
    // Merge adds its triangles to this mesh's last sub-mesh; Keep appends its sub-meshes.
    void Append(const Mesh& other, const glm::mat4& transform = glm::mat4(1.0f),
                SubMeshMode mode = SubMeshMode::Merge);

    // True when the streams agree in length, indices are in range and whole triangles, and
    // the sub-meshes cover the index list in order without gaps.
    bool IsWellFormed() const;
};

}  // namespace tessellon
