#pragma once

#include <glm/vec3.hpp>

#include "platform/physics/collider.h"

namespace tessellon {

// A box: centre and size in the object's local space. Its world box is the local one carried by
// the object's transform: half extents are half the size times the absolute world scale.
class BoxCollider final : public Collider {
public:
    BoxCollider() : Collider(Kind::Box) {}

    const glm::vec3& center() const { return _center; }
    const glm::vec3& size() const { return _size; }
    void SetCenter(const glm::vec3& center);
    // Negative components are taken as their absolute value.
    void SetSize(const glm::vec3& size);

    OrientedBox WorldBox() const;
    glm::vec3 WorldCenter() const override;
    Aabb WorldBounds() const override;

private:
    glm::vec3 _center{0.0f};
    glm::vec3 _size{1.0f};
};

}  // namespace tessellon
