#pragma once

#include <optional>

#include <glm/vec3.hpp>

#include "platform/physics/shape_overlap.h"

namespace tessellon {

class Collider;

// Where a ray (origin, unit direction) first meets a shape within maxDistance: the distance
// along the ray and the point. A ray that starts inside a shape meets it at distance 0. Shapes
// with NaN in them are never met.
struct RayHitPoint {
    float distance = 0.0f;
    glm::vec3 point{0.0f};
};

std::optional<RayHitPoint> RayCast(const glm::vec3& origin, const glm::vec3& direction,
                                   float maxDistance, const OrientedBox& box);
std::optional<RayHitPoint> RayCast(const glm::vec3& origin, const glm::vec3& direction,
                                   float maxDistance, const Sphere& sphere);
// A box or sphere collider as it stands now; none for another kind.
std::optional<RayHitPoint> RayCast(const glm::vec3& origin, const glm::vec3& direction,
                                   float maxDistance, const Collider& collider);

}  // namespace tessellon
