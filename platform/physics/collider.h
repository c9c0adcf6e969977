#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/physics/shape_overlap.h"

namespace tessellon {

class PhysicsWorld;
class Rigidbody;

// Base of the collider components (BoxCollider, SphereCollider). A collider takes part in the
// physics world while it is enabled and its object is active; its world pose and size follow its
// object's transform, scale included, with no call needed after a move.
//
// A collider belongs to the nearest enabled Rigidbody on its object or an ancestor; with none it
// is static. Solid colliders of a body form that body's shape; trigger colliders never push
// anything, they report overlaps (OnTriggerEnter/Stay/Exit) with colliders of other objects
// when at least one of the two belongs to a body.
//
// The physics world of the scene is made on first use if the composition did not add one.
class Collider : public Component {
public:
    enum class Kind : uint8_t { Box, Sphere };

    ~Collider() override;

    Kind kind() const { return _kind; }
    bool isTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool isTrigger);

    // The body this collider belongs to now, or null when static (or not in the world).
    Rigidbody* attachedRigidbody() const;

    // The world centre of the shape, from the current transform.
    virtual glm::vec3 WorldCenter() const = 0;
    // The world bounds of the shape, from the current transform.
    virtual Aabb WorldBounds() const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    explicit Collider(Kind kind) : _kind(kind) {}
    // Subclasses call this when their shape's parameters change.
    void ShapeChanged();

private:
    friend class PhysicsWorld;

    // Colliders this one neither touches nor reports (PhysicsWorld::IgnoreCollision).
    bool IgnoresAny() const { return _ignored && !_ignored->empty(); }
    std::vector<Handle<Collider>>& IgnoredForEdit();

    Kind _kind;
    bool _isTrigger = false;
    int32_t _slot = -1;  // index in the world's collider table while registered
    PhysicsWorld* _world = nullptr;
    // Made on the first ignored pair: most colliders of a big room never have one, and an empty
    // list kept in each would cost more than the pointer.
    std::unique_ptr<std::vector<Handle<Collider>>> _ignored;
};

}  // namespace tessellon
