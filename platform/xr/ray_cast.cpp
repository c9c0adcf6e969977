/*
 * Finds where a ray first enters a box or a sphere, measured along the ray. The collider overload
 * picks the shape's kind and passes its world shape to the matching overload. Distances are right
 * only for a unit direction, which is not checked or normalised here.
 */
#include "platform/xr/ray_cast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "platform/physics/box_collider.h"
#include "platform/physics/sphere_collider.h"

namespace tessellon {

std::optional<RayHitPoint> RayCast(const glm::vec3& origin, const glm::vec3& direction,
                                   float maxDistance, const OrientedBox& box) {
    // In the box's own frame the box is axis-aligned: the slab test.
    const glm::mat3 toBox = glm::transpose(box.axes);
    // The transpose undoes the rotation only because the axes are orthonormal.
    const glm::vec3 o = toBox * (origin - box.center);
    const glm::vec3 d = toBox * direction;
    // Starting at 0 keeps hits behind the origin out and makes a ray that starts inside meet the
    // box at 0.
    float enter = 0.0f;
    float exit = maxDistance;
    for (int axis = 0; axis < 3; ++axis) {
        const float h = box.halfExtents[axis];
        if (!std::isfinite(h) || !std::isfinite(o[axis])) return std::nullopt;
        // Parallel to this pair of faces: dividing would blow up, and the ray either lies between
        // them all along or misses.
        if (std::fabs(d[axis]) < 1e-9f) {
            if (o[axis] < -h || o[axis] > h) return std::nullopt;
            continue;
        }
        // With h 1, o -3 and d 1 the faces are crossed at 2 and 4, so enter becomes 2.
        float t0 = (-h - o[axis]) / d[axis];
        float t1 = (h - o[axis]) / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
        if (enter > exit) return std::nullopt;
    }
    return RayHitPoint{enter, origin + direction * enter};
}

std::optional<RayHitPoint> RayCast(const glm::vec3& origin, const glm::vec3& direction,
                                   float maxDistance, const Sphere& sphere) {
    // Solves t² + 2bt + c = 0. From 3 away, aimed at the centre of a sphere of radius 1, b is -3,
    // c is 8, the discriminant is 1 and t is 2.
    const glm::vec3 m = origin - sphere.center;
    const float b = glm::dot(m, direction);
    const float c = glm::dot(m, m) - sphere.radius * sphere.radius;
    if (!std::isfinite(b) || !std::isfinite(c)) return std::nullopt;
    if (c <= 0.0f) return RayHitPoint{0.0f, origin};
    // Outside and heading away from the centre.
    if (b > 0.0f) return std::nullopt;
    const float discriminant = b * b - c;
    if (discriminant < 0.0f) return std::nullopt;
    const float t = -b - std::sqrt(discriminant);
    if (t > maxDistance) return std::nullopt;
    return RayHitPoint{t, origin + direction * t};
}

std::optional<RayHitPoint> RayCast(const glm::vec3& origin, const glm::vec3& direction,
                                   float maxDistance, const Collider& collider) {
    if (const auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
        return RayCast(origin, direction, maxDistance, box->WorldBox());
    }
    if (const auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
        return RayCast(origin, direction, maxDistance, sphere->WorldSphere());
    }
    return std::nullopt;
}

}  // namespace tessellon
