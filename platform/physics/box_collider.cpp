/*
 * Carries a box from local space into the world, working it out from the transform on each call,
 * so no world box is stored here. Both setters end in ShapeChanged, which passes the edit on to
 * the physics world.
 */
#include "platform/physics/box_collider.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/transform.h"

namespace tessellon {

void BoxCollider::SetCenter(const glm::vec3& center) {
    _center = center;
    ShapeChanged();
}

void BoxCollider::SetSize(const glm::vec3& size) {
    _size = glm::abs(size);
    ShapeChanged();
}

// A size of 2 along an axis whose column has length 3 gives a half extent of 0.5 * 2 * 3 = 3.
OrientedBox BoxCollider::WorldBox() const {
    const Transform& t = transform();
    const glm::mat4& m = t.localToWorldMatrix();
    OrientedBox box;
    box.center = glm::vec3(m * glm::vec4(_center, 1.0f));
    box.axes = glm::mat3_cast(t.rotation());
    // The length of each matrix column is the world scale along that local axis.
    for (int i = 0; i < 3; ++i) box.halfExtents[i] = 0.5f * _size[i] * glm::length(glm::vec3(m[i]));
    return box;
}

glm::vec3 BoxCollider::WorldCenter() const {
    return glm::vec3(transform().localToWorldMatrix() * glm::vec4(_center, 1.0f));
}

Aabb BoxCollider::WorldBounds() const {
    return BoundsOf(WorldBox());
}

}  // namespace tessellon
