/*
 * Builds a box from six separate quads, 24 vertices and 12 triangles in all, so that each face has
 * its own flat normal and its own UV square from 0 to 1.
 */
#include "platform/render/mesh_shapes.h"

namespace tessellon {

Mesh MakeBoxMesh(const glm::vec3& size, bool inward) {
    Mesh mesh;
    mesh.name = inward ? "InwardBox" : "Box";
    const glm::vec3 h = size * 0.5f;
    // Each face: its outward normal and two axes spanning it with u x v = normal, so that the
    // triangles below face outwards.
    struct Face {
        glm::vec3 normal, u, v;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Face& f : faces) {
        const glm::vec3 n = inward ? -f.normal : f.normal;
        // For size (2, 4, 6) the +X face has centre (1, 0, 0), u (0, 2, 0) and v (0, 0, 3), so
        // corner a is (1, -2, -3).
        const glm::vec3 centre = f.normal * h;
        const glm::vec3 u = f.u * h, v = f.v * h;
        const auto a = mesh.AddVertex(centre - u - v, n, {0, 0});
        const auto b = mesh.AddVertex(centre + u - v, n, {1, 0});
        const auto c = mesh.AddVertex(centre + u + v, n, {1, 1});
        const auto d = mesh.AddVertex(centre - u + v, n, {0, 1});
        // Exchanging two corners reverses the winding, which has to agree with the negated normal.
        if (inward) {
            mesh.AddTriangle(a, c, b);
            mesh.AddTriangle(a, d, c);
        } else {
            mesh.AddTriangle(a, b, c);
            mesh.AddTriangle(a, c, d);
        }
    }
    return mesh;
}

}  // namespace tessellon
