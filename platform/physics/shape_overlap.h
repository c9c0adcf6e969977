#pragma once

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

// World-space shapes as the physics world keeps them, and the exact overlap tests its queries and
// trigger volumes use after the broadphase. All lengths in metres.
//
// Surfaces that merely touch (closer than OverlapTolerance to touching) do not overlap: bricks
// that stand exactly on each other, or side by side, do not report each other. Degenerate shapes
// (zero half extents or radius) overlap what they lie inside or cross; NaN never overlaps.
struct OrientedBox {
    glm::vec3 center{0.0f};
    glm::vec3 halfExtents{0.5f};  // along the box's own axes, never negative
    glm::mat3 axes{1.0f};         // columns: the box's x, y and z axes, unit length, orthogonal
};

struct Sphere {
    glm::vec3 center{0.0f};
    float radius = 0.5f;
};

struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

inline constexpr float OverlapTolerance = 1e-5f;

// Separating-axis test over the 15 candidate axes of two boxes.
bool Overlaps(const OrientedBox& a, const OrientedBox& b);
bool Overlaps(const OrientedBox& box, const Sphere& sphere);
inline bool Overlaps(const Sphere& sphere, const OrientedBox& box) {
    return Overlaps(box, sphere);
}
bool Overlaps(const Sphere& a, const Sphere& b);

Aabb BoundsOf(const OrientedBox& box);
Aabb BoundsOf(const Sphere& sphere);

}  // namespace tessellon
