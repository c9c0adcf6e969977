/*
 * Builds closed shells as triangles in a mesh, starting from 2D outlines, profiles or bounding
 * planes. The shapes are split into planar faces that go through Polygon, which triangulates them,
 * adds fresh vertices and winds the triangles towards the given normal; smooth walls are the
 * exception and write their triangles directly. Plane-bounded solids first go through ConvexFaces,
 * which clips a large cube by one plane after another and hands back polygons. Between calls a
 * builder holds only its mesh reference and texture scale, so shapes can be added in any order.
 */
#include "assets/solid_builder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace tessellon::solid {
namespace {

// Shoelace sum, positive when the points run counter-clockwise with x right and y up. The square
// (0,0), (1,0), (1,1), (0,1) has terms 0, 1, 1, 0 and returns 1; reversed it returns -1. For (x,
// z) outlines a positive result therefore means clockwise seen from above.
float SignedArea(std::span<const glm::vec2> points) {
    double area = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const glm::vec2& a = points[i];
        const glm::vec2& b = points[(i + 1) % points.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return static_cast<float>(area * 0.5);
}

// Twice the signed area of triangle (o, a, b): positive for a left turn at a, zero when the three
// points are in line.
double Cross(const glm::dvec2& o, const glm::dvec2& a, const glm::dvec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Inside or on the closed triangle (a, b, c), wound counter-clockwise.
bool InTriangle(const glm::dvec2& p, const glm::dvec2& a, const glm::dvec2& b,
                const glm::dvec2& c) {
    // The slack makes a point on the border count as inside despite rounding, so Triangulate
    // refuses an ear that another vertex touches.
    constexpr double Eps = 1e-14;
    return Cross(a, b, p) >= -Eps && Cross(b, c, p) >= -Eps && Cross(c, a, p) >= -Eps;
}

glm::vec3 AnyPerpendicular(const glm::vec3& n) {
    // The helper axis must not be nearly parallel to n, or the cross product would shrink towards
    // zero and could not be normalized; hence the switch to y once n leans strongly along x.
    const glm::vec3 other = std::abs(n.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    return glm::normalize(glm::cross(other, n));
}

// Outward normals (x, z) of the edges of a horizontal outline; edge i runs from point i to i+1.
std::vector<glm::vec2> EdgeNormals(std::span<const glm::vec2> outline) {
    // Turning an edge (1, 0) clockwise gives (0, -1), which points out of a counter-clockwise
    // outline; the other winding needs the opposite turn. Repeated points would give a zero-length
    // edge that has no normal.
    const bool ccw = SignedArea(outline) > 0.0f;
    std::vector<glm::vec2> normals;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const glm::vec2 e = outline[(i + 1) % outline.size()] - outline[i];
        glm::vec2 n = ccw ? glm::vec2(e.y, -e.x) : glm::vec2(-e.y, e.x);
        normals.push_back(glm::normalize(n));
    }
    return normals;
}

glm::dvec3 Lerp(const glm::dvec3& a, const glm::dvec3& b, double t) {
    return a + (b - a) * t;
}

bool LexLess(const glm::dvec3& a, const glm::dvec3& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

}  // namespace

// The ring holds indices into the input, so the triples stay valid for the caller's own array even
// when the ring is reversed to run counter-clockwise. A ring of n corners gives at most n - 2
// triangles, and fewer than three points give none.
std::vector<std::uint32_t> Triangulate(std::span<const glm::vec2> input) {
    std::vector<glm::dvec2> points(input.begin(), input.end());
    std::vector<std::uint32_t> ring(points.size());
    for (std::uint32_t i = 0; i < ring.size(); ++i) ring[i] = i;
    if (SignedArea(input) < 0.0f) std::reverse(ring.begin(), ring.end());
    std::vector<std::uint32_t> result;
    constexpr double MinArea = 1e-16;
    while (ring.size() > 3) {
        const std::size_t n = ring.size();
        // The value n means that no ear has been found yet, and it also ends the search loop as
        // soon as one is.
        std::size_t ear = n;
        for (std::size_t i = 0; i < n && ear == n; ++i) {
            const auto& a = points[ring[(i + n - 1) % n]];
            const auto& b = points[ring[i]];
            const auto& c = points[ring[(i + 1) % n]];
            // Only a corner that turns left can be an ear; reflex and straight corners are passed
            // over. Adding n before subtracting 1 keeps the unsigned index from wrapping when i is
            // 0.
            if (Cross(a, b, c) <= MinArea) continue;
            bool empty = true;
            for (std::size_t k = 0; k < n && empty; ++k) {
                if (k == i || k == (i + n - 1) % n || k == (i + 1) % n) continue;
                const auto& p = points[ring[k]];
                // A vertex at the same position as a corner would count as inside through the
                // border test and block a valid ear.
                if (p == a || p == b || p == c) continue;
                empty = !InTriangle(p, a, b, c);
            }
            if (empty) ear = i;
        }
        if (ear == n) {
            // Only slivers are left; drop a vertex that adds no area rather than fail.
            ear = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (Cross(points[ring[(i + n - 1) % n]], points[ring[i]],
                          points[ring[(i + 1) % n]]) > MinArea) {
                    ear = i;
                    break;
                }
            }
        }
        const std::uint32_t a = ring[(ear + n - 1) % n];
        const std::uint32_t b = ring[ear];
        const std::uint32_t c = ring[(ear + 1) % n];
        if (Cross(points[a], points[b], points[c]) > MinArea)
            result.insert(result.end(), {a, b, c});
        // The corner leaves the ring whether or not it gave a triangle, so each pass shortens the
        // ring by one and the loop must end.
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(ear));
    }
    if (ring.size() == 3 && Cross(points[ring[0]], points[ring[1]], points[ring[2]]) > MinArea) {
        result.insert(result.end(), {ring[0], ring[1], ring[2]});
    }
    return result;
}

// With four segments and radius 1 around the origin the points are (1,0), (0,-1), (-1,0), (0,1).
// SignedArea is negative for these, the opposite of Rectangle, so code taking outlines must not
// assume one winding.
std::vector<glm::vec2> Circle(const glm::vec2& centre, float radius, int segments) {
    std::vector<glm::vec2> points;
    for (int i = 0; i < segments; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / segments;
        // Seen from above (+y) with x right and z forward, counter-clockwise runs +x -> -z.
        points.push_back(centre + glm::vec2(static_cast<float>(radius * std::cos(angle)),
                                            static_cast<float>(-radius * std::sin(angle))));
    }
    return points;
}

std::vector<glm::vec2> Rectangle(const glm::vec2& min, const glm::vec2& max) {
    return {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
}

// Drops the coordinate along the largest normal component and uses the other two as texture
// coordinates; ties prefer x, then y. With a scale of 0.5, a face 2 units wide spans 4 texture
// units. The scale must not be zero.
std::uint32_t SolidBuilder::Vertex(const glm::vec3& p, const glm::vec3& n) {
    const glm::vec3 a = glm::abs(n);
    glm::vec2 uv;
    if (a.x >= a.y && a.x >= a.z)
        uv = {p.z, p.y};
    else if (a.y >= a.z)
        uv = {p.x, p.z};
    else
        uv = {p.x, p.y};
    return _mesh.AddVertex(p, n, uv / _uvScale);
}

void SolidBuilder::Polygon(std::span<const glm::vec3> points, const glm::vec3& normal) {
    const glm::vec3 n = glm::normalize(normal);
    const glm::vec3 u = AnyPerpendicular(n);
    // Since u, v and n form a right-handed frame, triangles that are counter-clockwise in (u, v)
    // face along n. Triangulate fixes the winding itself, so callers may list the points in either
    // direction as long as they follow the boundary.
    const glm::vec3 v = glm::cross(n, u);
    std::vector<glm::vec2> flat;
    for (const glm::vec3& p : points) flat.push_back({glm::dot(p, u), glm::dot(p, v)});
    const std::vector<std::uint32_t> triangles = Triangulate(flat);
    std::vector<std::uint32_t> ids;
    // Every call adds its own vertices, even where faces meet, because each face needs its own
    // normal for a hard edge.
    for (const glm::vec3& p : points) ids.push_back(Vertex(p, n));
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
        _mesh.AddTriangle(ids[triangles[i]], ids[triangles[i + 1]], ids[triangles[i + 2]]);
    }
}

void SolidBuilder::Quad(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                        const glm::vec3& d, const glm::vec3& normal) {
    const glm::vec3 points[4] = {a, b, c, d};
    Polygon(points, normal);
}

void SolidBuilder::RingFaces(std::span<const glm::vec3> outer, std::span<const glm::vec3> inner,
                             const glm::vec3& normal) {
    // Corners are paired by index: outer[i] and inner[i] must belong together, and both outlines
    // must run the same way round, or the quads would cross. Only the sizes can be checked here.
    if (outer.size() != inner.size()) throw std::logic_error("ring outlines differ in size");
    for (std::size_t i = 0; i < outer.size(); ++i) {
        const std::size_t j = (i + 1) % outer.size();
        Quad(outer[i], outer[j], inner[j], inner[i], normal);
    }
}

void SolidBuilder::Walls(std::span<const glm::vec2> outline, float y0, float y1, bool smooth,
                         bool inward) {
    const std::vector<glm::vec2> edgeNormals = EdgeNormals(outline);
    const float sign = inward ? -1.0f : 1.0f;
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const glm::vec3 p0{outline[i].x, y0, outline[i].y};
        const glm::vec3 p1{outline[j].x, y0, outline[j].y};
        const glm::vec3 p2{outline[j].x, y1, outline[j].y};
        const glm::vec3 p3{outline[i].x, y1, outline[i].y};
        const glm::vec3 faceNormal = sign * glm::vec3(edgeNormals[i].x, 0, edgeNormals[i].y);
        if (!smooth) {
            Quad(p0, p1, p2, p3, faceNormal);
            continue;
        }
        auto vertexNormal = [&](std::size_t k) {
            // Corner k lies between edges k - 1 and k, so its normal is the average direction of
            // both. The neighbouring wall computes the same normal for that corner, which makes
            // the shading continuous although the vertices are not shared.
            const glm::vec2 m = glm::normalize(edgeNormals[k] + edgeNormals[(k + n - 1) % n]);
            return sign * glm::vec3(m.x, 0, m.y);
        };
        const glm::vec3 ni = vertexNormal(i);
        const glm::vec3 nj = vertexNormal(j);
        std::uint32_t ids[4] = {Vertex(p0, ni), Vertex(p1, nj), Vertex(p2, nj), Vertex(p3, ni)};
        // This path bypasses Polygon and has to choose the winding itself. For an edge along +x
        // with y1 above y0 the cross product points to +z; if the wall should face -z, the second
        // and third index of each triangle are swapped.
        const glm::vec3 geometric = glm::cross(p1 - p0, p2 - p0);
        if (glm::dot(geometric, faceNormal) >= 0.0f) {
            _mesh.AddTriangle(ids[0], ids[1], ids[2]);
            _mesh.AddTriangle(ids[0], ids[2], ids[3]);
        } else {
            _mesh.AddTriangle(ids[0], ids[2], ids[1]);
            _mesh.AddTriangle(ids[0], ids[3], ids[2]);
        }
    }
}

namespace {
std::vector<glm::vec3> AtHeight(std::span<const glm::vec2> outline, float y) {
    std::vector<glm::vec3> points;
    for (const glm::vec2& p : outline) points.push_back({p.x, y, p.y});
    return points;
}
}  // namespace

// y1 must lie above y0, because the cap at y1 is always given the upward normal and the one at y0
// the downward normal.
void SolidBuilder::PrismY(std::span<const glm::vec2> outline, float y0, float y1,
                          bool smoothSides) {
    Walls(outline, y0, y1, smoothSides, false);
    Polygon(AtHeight(outline, y1), {0, 1, 0});
    Polygon(AtHeight(outline, y0), {0, -1, 0});
}

void SolidBuilder::CupY(std::span<const glm::vec2> outer, std::span<const glm::vec2> inner,
                        float y0, float y1, float roof, bool smoothSides) {
    Walls(outer, y0, y1, smoothSides, false);
    Polygon(AtHeight(outer, y1), {0, 1, 0});
    // The cavity stops below the top by the roof thickness: with y0 = 0, y1 = 1 and roof = 0.25
    // its walls end at 0.75. Its walls and ceiling face into the cavity, which is outward from the
    // solid material.
    Walls(inner, y0, y1 - roof, smoothSides, true);
    Polygon(AtHeight(inner, y1 - roof), {0, -1, 0});
    RingFaces(AtHeight(outer, y0), AtHeight(inner, y0), {0, -1, 0});
}

void SolidBuilder::RingY(std::span<const glm::vec2> outer, std::span<const glm::vec2> inner,
                         float y0, float y1, bool smoothSides) {
    Walls(outer, y0, y1, smoothSides, false);
    Walls(inner, y0, y1, smoothSides, true);
    RingFaces(AtHeight(outer, y1), AtHeight(inner, y1), {0, 1, 0});
    RingFaces(AtHeight(outer, y0), AtHeight(inner, y0), {0, -1, 0});
}

void SolidBuilder::PrismAlong(std::span<const glm::vec2> profile, const glm::vec3& u,
                              const glm::vec3& v, const glm::vec3& w, float w0, float w1,
                              const glm::vec3& origin) {
    auto at = [&](const glm::vec2& p, float t) { return origin + p.x * u + p.y * v + t * w; };
    std::vector<glm::vec3> cap0, cap1;
    for (const glm::vec2& p : profile) {
        cap0.push_back(at(p, w0));
        cap1.push_back(at(p, w1));
    }
    // The cap at w0 faces -w and the one at w1 faces +w, so w0 must be the smaller value for the
    // shell to face outward.
    Polygon(cap0, -w);
    Polygon(cap1, w);
    const bool ccw = SignedArea(profile) > 0.0f;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const std::size_t j = (i + 1) % profile.size();
        const glm::vec2 e = profile[j] - profile[i];
        const glm::vec2 n2 = glm::normalize(ccw ? glm::vec2(e.y, -e.x) : glm::vec2(-e.y, e.x));
        Quad(cap0[i], cap0[j], cap1[j], cap1[i], n2.x * u + n2.y * v);
    }
}

// Each plane trims every current face and, where it cuts through, closes the opening with a new
// face made of the cut points. Normals must be unit length, since the signed distances are
// compared with a fixed tolerance.
std::vector<ConvexFace> ConvexFaces(std::span<const Plane> planes) {
    struct DFace {
        std::vector<glm::dvec3> points;
        int plane;
    };
    // Half the size of the starting cube around the origin, which limits the coordinates a solid
    // may reach. Its faces carry plane -1, and one that survives all the cuts causes the exception
    // at the end.
    constexpr double Big = 10.0;
    const glm::dvec3 c[8] = {{-Big, -Big, -Big}, {Big, -Big, -Big}, {Big, Big, -Big},
                             {-Big, Big, -Big},  {-Big, -Big, Big}, {Big, -Big, Big},
                             {Big, Big, Big},    {-Big, Big, Big}};
    std::vector<DFace> faces = {{{c[0], c[1], c[2], c[3]}, -1}, {{c[4], c[7], c[6], c[5]}, -1},
                                {{c[0], c[4], c[5], c[1]}, -1}, {{c[3], c[2], c[6], c[7]}, -1},
                                {{c[0], c[3], c[7], c[4]}, -1}, {{c[1], c[5], c[6], c[2]}, -1}};
    // Planes come in single precision; points closer than this count as on the plane.
    constexpr double Eps = 1e-7;
    for (std::size_t pi = 0; pi < planes.size(); ++pi) {
        const glm::dvec3 n = planes[pi].normal;
        const double d = planes[pi].offset;
        std::vector<DFace> kept;
        std::vector<glm::dvec3> cap;
        for (const DFace& face : faces) {
            DFace out{{}, face.plane};
            const std::size_t m = face.points.size();
            for (std::size_t i = 0; i < m; ++i) {
                const glm::dvec3& a = face.points[i];
                const glm::dvec3& b = face.points[(i + 1) % m];
                const double da = glm::dot(n, a) - d;
                const double db = glm::dot(n, b) - d;
                const int sa = da < -Eps ? -1 : (da > Eps ? 1 : 0);
                const int sb = db < -Eps ? -1 : (db > Eps ? 1 : 0);
                if (sa <= 0) out.points.push_back(a);
                if (sa == 0) cap.push_back(a);
                // Only a strict change of side makes a new point; an end lying on the plane was
                // already collected when it was visited as a. Both distances are then beyond the
                // tolerance with opposite signs, so the division is sound: dp = -1 and dq = 3 give
                // a quarter of the way from p to q.
                if (sa * sb < 0) {
                    // Computed from the lexically smaller end so that both faces sharing the
                    // edge get the very same point.
                    const bool aFirst = LexLess(a, b);
                    const glm::dvec3& p = aFirst ? a : b;
                    const glm::dvec3& q = aFirst ? b : a;
                    const double dp = aFirst ? da : db;
                    const double dq = aFirst ? db : da;
                    const glm::dvec3 x = Lerp(p, q, dp / (dp - dq));
                    out.points.push_back(x);
                    cap.push_back(x);
                }
            }
            if (out.points.size() >= 3) kept.push_back(std::move(out));
        }
        // Each cut point arrives from several faces. Sorting puts equal points side by side so
        // that unique can remove them, and its exact comparison relies on shared edges producing
        // identical coordinates.
        std::sort(cap.begin(), cap.end(), LexLess);
        cap.erase(std::unique(cap.begin(), cap.end()), cap.end());
        if (cap.size() >= 3) {
            glm::dvec3 centre(0.0);
            for (const auto& p : cap) centre += p;
            centre /= static_cast<double>(cap.size());
            const glm::dvec3 u = glm::dvec3(AnyPerpendicular(glm::vec3(n)));
            const glm::dvec3 v = glm::cross(n, u);
            // The cut polygon is convex and its centre lies inside it, so ordering by angle around
            // the centre restores the boundary order that the lexical sort destroyed.
            std::sort(cap.begin(), cap.end(), [&](const glm::dvec3& a, const glm::dvec3& b) {
                return std::atan2(glm::dot(a - centre, v), glm::dot(a - centre, u)) <
                       std::atan2(glm::dot(b - centre, v), glm::dot(b - centre, u));
            });
            kept.push_back({std::move(cap), static_cast<int>(pi)});
        }
        faces = std::move(kept);
    }
    std::vector<ConvexFace> result;
    for (const DFace& face : faces) {
        if (face.plane < 0) throw std::logic_error("convex solid is not bounded by its planes");
        ConvexFace out;
        out.plane = face.plane;
        for (const auto& p : face.points) out.points.push_back(glm::vec3(p));
        result.push_back(std::move(out));
    }
    return result;
}

void SolidBuilder::Convex(std::span<const Plane> planes) {
    for (const ConvexFace& face : ConvexFaces(planes)) {
        Polygon(face.points, planes[static_cast<std::size_t>(face.plane)].normal);
    }
}

namespace {
// The four corners of a rectangular bottom face, ordered around the rectangle from its
// minimum corner.
std::vector<glm::vec3> BottomRectangle(const ConvexFace& face) {
    if (face.points.size() != 4) throw std::logic_error("bottom face is not a rectangle");
    glm::vec3 lo = face.points[0], hi = face.points[0];
    for (const glm::vec3& p : face.points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    std::vector<glm::vec3> corners = {
        {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}};
    // The comparison is exact, which also forces all four points to the same height. The fixed
    // corner order lets RingFaces pair the outer and inner rectangles by index, whatever order
    // their faces arrived in.
    for (const glm::vec3& corner : corners) {
        if (std::find(face.points.begin(), face.points.end(), corner) == face.points.end()) {
            throw std::logic_error("bottom face is not an axis-aligned rectangle");
        }
    }
    return corners;
}
}  // namespace

void SolidBuilder::HollowConvex(std::span<const Plane> planes, std::span<const float> inset) {
    std::vector<Plane> innerPlanes(planes.begin(), planes.end());
    int bottom = -1;
    for (std::size_t i = 0; i < innerPlanes.size(); ++i) {
        if (planes[i].normal == glm::vec3(0, -1, 0)) {
            bottom = static_cast<int>(i);
            continue;
        }
        innerPlanes[i].offset -= inset[i];
    }
    if (bottom < 0) throw std::logic_error("hollow solid without a bottom plane");
    std::vector<glm::vec3> outerBottom, innerBottom;
    for (const ConvexFace& face : ConvexFaces(planes)) {
        if (face.plane == bottom)
            outerBottom = BottomRectangle(face);
        else
            Polygon(face.points, planes[static_cast<std::size_t>(face.plane)].normal);
    }
    for (const ConvexFace& face : ConvexFaces(innerPlanes)) {
        if (face.plane == bottom)
            innerBottom = BottomRectangle(face);
        else
            Polygon(face.points, -planes[static_cast<std::size_t>(face.plane)].normal);
    }
    // If the insets leave no cavity, innerBottom is empty and the size check in RingFaces throws.
    RingFaces(outerBottom, innerBottom, {0, -1, 0});
}

void SolidBuilder::Box(const glm::vec3& min, const glm::vec3& max) {
    const std::vector<glm::vec2> outline = Rectangle({min.x, min.z}, {max.x, max.z});
    PrismY(outline, min.y, max.y, false);
}

}  // namespace tessellon::solid
