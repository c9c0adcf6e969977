/*
 * Checks the mesh container with small hand-made triangles: appending under a transform, merging
 * or keeping sub-meshes, detecting streams that do not fit together, and measuring bounds. The
 * tests start from a valid triangle or an empty mesh and then append to it or damage one stream,
 * so a failed expectation points at that one change.
 */
#include "platform/render/mesh.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

namespace tessellon {
namespace {

Mesh Triangle() {
    Mesh m;
    // Counter-clockwise seen from +z: (1,0,0) x (0,1,0) = (0,0,1), the stored normal, so face and
    // vertex normals start out agreeing.
    m.AddVertex({0, 0, 0}, {0, 0, 1}, {0, 0});
    m.AddVertex({1, 0, 0}, {0, 0, 1}, {1, 0});
    m.AddVertex({0, 1, 0}, {0, 0, 1}, {0, 1});
    m.AddTriangle(0, 1, 2);
    return m;
}

glm::vec3 FaceNormal(const Mesh& m, std::size_t triangle) {
    const glm::vec3 a = m.positions[m.indices[triangle * 3]];
    const glm::vec3 b = m.positions[m.indices[triangle * 3 + 1]];
    const glm::vec3 c = m.positions[m.indices[triangle * 3 + 2]];
    return glm::normalize(glm::cross(b - a, c - a));
}

TEST(Mesh, AppendTransformsPositionsAndNormalsAndKeepsFacesOutward) {
    const glm::mat4 transforms[] = {
        glm::translate(glm::mat4(1), {1, 2, 3}),
        glm::rotate(glm::mat4(1), glm::radians(90.0f), glm::vec3(0, 1, 0)),
        glm::scale(glm::mat4(1), {2, 0.5f, 3}), glm::scale(glm::mat4(1), {-1, 1, 1}),  // a mirror
    };
    for (const glm::mat4& t : transforms) {
        Mesh m;
        m.Append(Triangle(), t);
        ASSERT_TRUE(m.IsWellFormed());
        EXPECT_EQ(m.positions[1], glm::vec3(t * glm::vec4(1, 0, 0, 1)));
        EXPECT_NEAR(glm::length(m.normals[0]), 1.0f, 1e-6f);
        // A mirror reverses the winding, so unless Append restores the order the recomputed face
        // normal points against the stored one and the dot product nears -1.
        EXPECT_GT(glm::dot(FaceNormal(m, 0), m.normals[0]), 0.99f);
    }
}

TEST(Mesh, SubMeshesMergeOrStaySeparate) {
    Mesh two = Triangle();
    two.BeginSubMesh();
    two.AddVertex({0, 0, 1}, {0, 0, 1}, {0, 0});
    two.AddVertex({1, 0, 1}, {0, 0, 1}, {0, 0});
    two.AddVertex({0, 1, 1}, {0, 0, 1}, {0, 0});
    two.AddTriangle(3, 4, 5);
    ASSERT_TRUE(two.IsWellFormed());

    Mesh merged = Triangle();
    merged.Append(two, glm::mat4(1), Mesh::SubMeshMode::Merge);
    ASSERT_EQ(merged.subMeshes.size(), 1u);
    // Three indices of its own plus the six of both sub-meshes in `two`.
    EXPECT_EQ(merged.subMeshes[0].indexCount, 9u);
    EXPECT_EQ(merged.indices[8], 8u) << "indices are rebased";

    Mesh kept = Triangle();
    kept.Append(two, glm::mat4(1), Mesh::SubMeshMode::Keep);
    ASSERT_EQ(kept.subMeshes.size(), 3u);
    // Ranges follow one another: 0, 3, then 3 + 3 = 6.
    EXPECT_EQ(kept.subMeshes[2].indexStart, 6u);
    EXPECT_TRUE(kept.IsWellFormed());
}

TEST(Mesh, WellFormedRejectsBrokenStreams) {
    Mesh bad = Triangle();
    bad.indices.push_back(7);
    EXPECT_FALSE(bad.IsWellFormed());
    Mesh gap = Triangle();
    gap.subMeshes[0].indexStart = 3;
    EXPECT_FALSE(gap.IsWellFormed());
    Mesh shortUvs = Triangle();
    shortUvs.uvs.pop_back();
    EXPECT_FALSE(shortUvs.IsWellFormed());
    EXPECT_TRUE(Mesh{}.IsWellFormed());
}

TEST(Mesh, BoundsCoverOnlyUsedVertices) {
    Mesh m = Triangle();
    // No triangle refers to this vertex, so it must not stretch the box to 50.
    m.AddVertex({50, 50, 50}, {0, 0, 1}, {0, 0});
    const Bounds b = m.CalculateBounds();
    EXPECT_EQ(b.min, glm::vec3(0));
    EXPECT_EQ(b.max, glm::vec3(1, 1, 0));
    EXPECT_TRUE(Mesh{}.CalculateBounds().Empty());
}

}  // namespace
}  // namespace tessellon
