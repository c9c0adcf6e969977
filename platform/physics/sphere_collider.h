#pragma once

#include <glm/vec3.hpp>

#include "platform/physics/collider.h"

namespace tessellon {

// A sphere: centre and radius in the object's local space. The world radius is the radius times
// the largest absolute component of the object's world scale.
class SphereCollider final : public Collider {
public:
    SphereCollider() : Collider(Kind::Sphere) {}

    const glm::vec3& center() const { return _center; }
    float radius() const { return _radius; }
    void SetCenter(const glm::vec3& center);
    // A negative radius is taken as its absolute value.
    void SetRadius(float radius);

    Sphere WorldSphere() const;
    glm::vec3 WorldCenter() const override;
    Aabb WorldBounds() const override;

private:
    glm::vec3 _center{0.0f};
    float _radius = 0.5f;
};

}  // namespace tessellon
