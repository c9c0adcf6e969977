/*
 * Derives a world-space sphere on demand from the local centre and radius and the transform's
 * current matrix, so nothing here can go stale when the object moves; both setters report edits
 * through ShapeChanged.
 */
#include "platform/physics/sphere_collider.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/transform.h"

namespace tessellon {

void SphereCollider::SetCenter(const glm::vec3& center) {
    _center = center;
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    _radius = std::abs(radius);
    ShapeChanged();
}

Sphere SphereCollider::WorldSphere() const {
    const glm::mat4& m = transform().localToWorldMatrix();
    // The matrix columns' lengths are the world scale per axis without sign: scale (1, -3, 2)
    // gives 3, so a radius of 0.5 becomes 1.5.
    const float scale = std::max(
        {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
    return {glm::vec3(m * glm::vec4(_center, 1.0f)), _radius * scale};
}

glm::vec3 SphereCollider::WorldCenter() const {
    return glm::vec3(transform().localToWorldMatrix() * glm::vec4(_center, 1.0f));
}

Aabb SphereCollider::WorldBounds() const {
    return BoundsOf(WorldSphere());
}

}  // namespace tessellon
