/*
 * Checks how meshes are joined into one and then optimised, using small meshes built by hand whose
 * counts can be worked out on paper. Joined results are judged by their sub-meshes, triangle
 * counts and positions. Optimising may renumber vertices and reorder triangles, so those meshes
 * are reduced to sorted lists of corner values before they are compared. Faulty input is checked
 * through the captured log as well as the result.
 */
#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/log.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_combine.h"
#include "platform/render/mesh_optimize.h"

namespace tessellon {
namespace {

using Corner = std::tuple<float, float, float, float, float, float, float, float>;
using Triangle = std::array<Corner, 3>;

// Holds a vertex by its values and not its index, so renumbered or merged vertices still compare
// equal. The tuple also provides the ordering that Shown sorts by. The comparison is exact, and
// `index` must be within the mesh.
Corner CornerOf(const Mesh& mesh, std::uint32_t index) {
    const auto& p = mesh.positions[index];
    const auto& n = mesh.normals[index];
    const auto& uv = mesh.uvs[index];
    return {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y};
}

// The triangles of one sub-mesh as what they show: each turned so that its smallest corner
// comes first (which keeps the winding), the list sorted. Equal lists draw the same picture.
std::vector<Triangle> Shown(const Mesh& mesh, std::size_t subMesh) {
    const SubMesh& sub = mesh.subMeshes.at(subMesh);
    std::vector<Triangle> triangles;
    for (std::uint32_t i = sub.indexStart; i < sub.indexStart + sub.indexCount; i += 3) {
        Triangle t = {CornerOf(mesh, mesh.indices[i]), CornerOf(mesh, mesh.indices[i + 1]),
                      CornerOf(mesh, mesh.indices[i + 2])};
        const auto smallest = std::min_element(t.begin(), t.end()) - t.begin();
        // Rotating turns B, C, A into A, B, C but leaves the reversed A, C, B as it is. Sorting
        // the corners would make both the same and hide a flipped triangle.
        std::rotate(t.begin(), t.begin() + smallest, t.end());
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// A unit cube as 12 triangles with 36 separate vertices (the way a part is often exported), so
// that every corner of a face appears more than once.
Mesh UnweldedCube() {
    Mesh mesh;
    mesh.name = "cube";
    const glm::vec3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        // Two axes spanning the face, chosen so that u x v points along n.
        glm::vec3 u = std::abs(n.x) > 0 ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        // For n = (0, 0, 1), u is (1, 0, 0) and v becomes (0, 1, 0), so the corners run
        // anticlockwise when seen from outside.
        glm::vec3 v = glm::cross(n, u);
        const glm::vec3 c = n * 0.5f;
        const glm::vec3 quad[4] = {c - u * 0.5f - v * 0.5f, c + u * 0.5f - v * 0.5f,
                                   c + u * 0.5f + v * 0.5f, c - u * 0.5f + v * 0.5f};
        const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const int k : {0, 1, 2, 0, 2, 3}) {
            mesh.AddVertex(quad[k], n, uv[k]);
        }
        // The face's six vertices are already in, so stepping back 6 gives its first one: 0 for
        // the first face, 30 for the last.
        const auto base = static_cast<std::uint32_t>(mesh.positions.size() - 6);
        mesh.AddTriangle(base, base + 1, base + 2);
        mesh.AddTriangle(base + 3, base + 4, base + 5);
    }
    return mesh;
}

Mesh OneTriangle(float x) {
    Mesh mesh;
    auto a = mesh.AddVertex({x, 0, 0}, {0, 0, -1}, {0, 0});
    auto b = mesh.AddVertex({x, 1, 0}, {0, 0, -1}, {0, 1});
    auto c = mesh.AddVertex({x + 1, 0, 0}, {0, 0, -1}, {1, 0});
    mesh.AddTriangle(a, b, c);
    return mesh;
}

TEST(CombineMeshes, MergedPartsBecomeOneSubMeshInTheirPlaces) {
    const Mesh cube = UnweldedCube();
    const Mesh triangle = OneTriangle(0);
    const glm::mat4 up = glm::translate(glm::mat4(1.0f), {0, 2, 0});
    // An index of -1 picks no particular sub-mesh. Each of these meshes has just one, so 12 cube
    // triangles and 1 more make the 13 expected below.
    const CombineInstance parts[] = {{&cube, -1, glm::mat4(1.0f)}, {&triangle, -1, up}};

    const Mesh merged = CombineMeshes(parts);
    ASSERT_TRUE(merged.IsWellFormed());
    ASSERT_EQ(merged.subMeshes.size(), 1u);
    EXPECT_EQ(merged.TriangleCount(), 13u);
    // The triangle comes last, and its last vertex (1, 0, 0) is raised by 2.
    EXPECT_EQ(merged.positions.back(), glm::vec3(1, 2, 0));

    const Mesh kept = CombineMeshes(parts, /*mergeSubMeshes=*/false);
    ASSERT_TRUE(kept.IsWellFormed());
    ASSERT_EQ(kept.subMeshes.size(), 2u);
    EXPECT_EQ(kept.subMeshes[0].indexCount, 36u);
    EXPECT_EQ(kept.subMeshes[1].indexCount, 3u);

    const Mesh unmoved = CombineMeshes(parts, true, /*useMatrices=*/false);
    EXPECT_EQ(unmoved.positions.back(), glm::vec3(1, 0, 0));
}

TEST(CombineMeshes, ASubMeshIndexTakesOnlyThatPart) {
    Mesh twoParts = OneTriangle(0);
    // Triangles added from here on belong to sub-mesh 1, and their x of 5 tells them from the
    // first part.
    twoParts.BeginSubMesh();
    auto a = twoParts.AddVertex({5, 0, 0}, {0, 0, -1}, {0, 0});
    auto b = twoParts.AddVertex({5, 1, 0}, {0, 0, -1}, {0, 1});
    auto c = twoParts.AddVertex({6, 0, 0}, {0, 0, -1}, {1, 0});
    twoParts.AddTriangle(a, b, c);

    const CombineInstance second[] = {{&twoParts, 1, glm::mat4(1.0f)}};
    const Mesh combined = CombineMeshes(second);
    ASSERT_TRUE(combined.IsWellFormed());
    ASSERT_EQ(combined.TriangleCount(), 1u);
    // Goes through the index, so the check holds wherever the vertex was placed in the combined
    // mesh.
    EXPECT_EQ(combined.positions[combined.indices[0]], glm::vec3(5, 0, 0));
}

TEST(CombineMeshes, BadInstancesAreSkippedAndTheRestCombined) {
    LogCapture log;
    const Mesh triangle = OneTriangle(0);
    // The first entry has no mesh and the second asks for sub-mesh 3 of a mesh that has one. Each
    // logs an error, and the valid third entry must still come through.
    const CombineInstance parts[] = {{nullptr, -1, glm::mat4(1.0f)},
                                     {&triangle, 3, glm::mat4(1.0f)},
                                     {&triangle, 0, glm::mat4(1.0f)}};
    const Mesh combined = CombineMeshes(parts);
    EXPECT_TRUE(combined.IsWellFormed());
    EXPECT_EQ(combined.TriangleCount(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "CombineMeshes"), 2);
}

TEST(OptimizeMesh, WeldsAndReordersWithoutChangingWhatIsShown) {
    const Mesh cube = UnweldedCube();
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), {3, 0, 0});
    const CombineInstance parts[] = {{&cube, -1, glm::mat4(1.0f)}, {&cube, -1, moved}};
    // Keeping two sub-meshes tests that triangles are reordered only within their own range.
    Mesh mesh = CombineMeshes(parts, /*mergeSubMeshes=*/false);
    // A vertex nothing uses.
    mesh.AddVertex({9, 9, 9}, {0, 1, 0}, {0, 0});
    // OptimizeMesh works in place, so the comparison needs a copy from before.
    const Mesh before = mesh;

    ASSERT_TRUE(OptimizeMesh(mesh));
    ASSERT_TRUE(mesh.IsWellFormed());
    // Four corners per face remain of six, and the unused vertex is gone.
    EXPECT_EQ(mesh.VertexCount(), 2u * 24u);
    ASSERT_EQ(mesh.subMeshes.size(), before.subMeshes.size());
    for (std::size_t s = 0; s < mesh.subMeshes.size(); ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(mesh.subMeshes[s].indexStart, before.subMeshes[s].indexStart);
        EXPECT_EQ(mesh.subMeshes[s].indexCount, before.subMeshes[s].indexCount);
        EXPECT_EQ(Shown(mesh, s), Shown(before, s));
    }
    EXPECT_LT(MeshMemoryBytes(mesh), MeshMemoryBytes(before));
}

TEST(OptimizeMesh, MalformedMeshesAreLeftAlone) {
    LogCapture log;
    Mesh broken = OneTriangle(0);
    broken.indices.push_back(99);
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    // The count grows along with the indices, so the index 99 in a mesh of three vertices is what
    // makes it malformed.
    broken.subMeshes.back().indexCount += 3;
    const Mesh before = broken;
    EXPECT_FALSE(OptimizeMesh(broken));
    EXPECT_EQ(broken.indices, before.indices);
    EXPECT_EQ(broken.positions, before.positions);
    EXPECT_EQ(log.Count(LogLevel::Error, "not well formed"), 1);

    Mesh empty;
    empty.AddVertex({1, 1, 1}, {0, 1, 0}, {0, 0});
    // A mesh without triangles is valid input, and its only vertex is dropped as unused.
    EXPECT_TRUE(OptimizeMesh(empty));
    EXPECT_EQ(empty.VertexCount(), 0u);
}

TEST(MeshMemoryBytes, CountsStreamsIndicesAndSubMeshes) {
    const Mesh cube = UnweldedCube();
    // Each vertex takes 32 bytes for position, normal and uv, and each index 4: 1152 + 144 = 1296
    // bytes, plus one sub-mesh record.
    EXPECT_EQ(MeshMemoryBytes(cube), 36u * (12 + 12 + 8) + 36u * 4 + 1u * sizeof(SubMesh));
}

}  // namespace
}  // namespace tessellon
