#pragma once

#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/render/mesh.h"

namespace tessellon::solid {

// Closed, outward-facing shells written into a mesh: flat-shaded faces (smooth sides for
// round prisms), UVs projected along the dominant axis of each face in units of `uvScale`.
// 2D outlines are lists of points without repetition, in either winding; horizontal outlines
// are (x, z) pairs.

struct Plane {
    glm::vec3 normal;  // unit, pointing out of the solid
    float offset;      // the solid keeps normal . p <= offset
};

class SolidBuilder {
public:
    SolidBuilder(Mesh& mesh, float uvScale) : _mesh(mesh), _uvScale(uvScale) {}

    // A planar polygon (simple, possibly concave) facing `normal`.
    void Polygon(std::span<const glm::vec3> points, const glm::vec3& normal);

    // A vertical prism of an outline between two heights.
    void PrismY(std::span<const glm::vec2> outline, float y0, float y1, bool smoothSides);

    // A vertical prism open underneath: outer walls and top of `outer`, a cavity bounded by
    // `inner` (as many points as `outer`, each inset from its partner) up to y1 - roof, and the
    // rim between the two at y0.
    void CupY(std::span<const glm::vec2> outer, std::span<const glm::vec2> inner, float y0,
              float y1, float roof, bool smoothSides);

    // A vertical tube: the ring between `outer` and `inner` (paired points) from y0 to y1.
    void RingY(std::span<const glm::vec2> outer, std::span<const glm::vec2> inner, float y0,
               float y1, bool smoothSides);

    // A prism of a 2D profile in the plane of axes (u, v), extruded along w from w0 to w1;
    // (u, v, w) must be orthonormal.
    void PrismAlong(std::span<const glm::vec2> profile, const glm::vec3& u, const glm::vec3& v,
                    const glm::vec3& w, float w0, float w1, const glm::vec3& origin);

    // The convex solid inside every plane (the planes must bound it).
    void Convex(std::span<const Plane> planes);

    // The convex solid with a cavity open at its bottom face: the cavity is the solid of the
    // planes moved inward by `inset` each (the bottom plane, normal -y, is not moved). The
    // bottom faces of the solid and of the cavity must be rectangles.
    void HollowConvex(std::span<const Plane> planes, std::span<const float> inset);

    // An axis-aligned box.
    void Box(const glm::vec3& min, const glm::vec3& max);

private:
    std::uint32_t Vertex(const glm::vec3& p, const glm::vec3& n);
    void Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
              const glm::vec3& normal);
    void RingFaces(std::span<const glm::vec3> outer, std::span<const glm::vec3> inner,
                   const glm::vec3& normal);
    void Walls(std::span<const glm::vec2> outline, float y0, float y1, bool smooth, bool inward);

    Mesh& _mesh;
    float _uvScale;
};

// One face of a convex solid: a convex polygon on plane number `plane`.
struct ConvexFace {
    std::vector<glm::vec3> points;
    int plane = -1;
};

// The faces of the convex solid inside every plane; shared edges have bit-identical end
// points. Planes that only touch the solid give no face.
std::vector<ConvexFace> ConvexFaces(std::span<const Plane> planes);

// A regular polygon in the (x, z) plane, counter-clockwise seen from above (+y), starting at
// +x.
std::vector<glm::vec2> Circle(const glm::vec2& centre, float radius, int segments);

// An axis-aligned rectangle in the (x, z) plane.
std::vector<glm::vec2> Rectangle(const glm::vec2& min, const glm::vec2& max);

// Triangulates a simple polygon by ear clipping; returns index triples into `points`, wound
// counter-clockwise in the polygon's plane (x right, y up).
std::vector<std::uint32_t> Triangulate(std::span<const glm::vec2> points);

}  // namespace tessellon::solid
