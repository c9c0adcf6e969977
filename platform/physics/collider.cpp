/*
 * Ties a collider to its scene's physics world: enabling registers it, disabling or destroying
 * takes it out, and shape edits are passed on only while a world is set.
 */
#include "platform/physics/collider.h"

#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"

namespace tessellon {

Collider::~Collider() {
    // Without OnDisable (the whole scene going away): leave quietly, nobody is told.
    if (_world && _slot >= 0) _world->RemoveCollider(*this, false);
}

void Collider::SetIsTrigger(bool isTrigger) {
    // Setting the value it already has stops here, so the world is not told of a change.
    if (_isTrigger == isTrigger) return;
    _isTrigger = isTrigger;
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!_world || _slot < 0) return nullptr;
    return _world->AttachedBody(*this);
}

void Collider::OnEnable() {
    PhysicsWorld::Of(scene()).AddCollider(*this);
}

void Collider::OnDisable() {
    if (_world) _world->RemoveCollider(*this, true);
}

void Collider::ShapeChanged() {
    if (_world) _world->ColliderChanged(*this);
}

// Allocates the list on the first call, even if the caller then adds nothing.
std::vector<Handle<Collider>>& Collider::IgnoredForEdit() {
    if (!_ignored) _ignored = std::make_unique<std::vector<Handle<Collider>>>();
    return *_ignored;
}

}  // namespace tessellon
