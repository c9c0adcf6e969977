/*
 * Registers the body with the scene's PhysicsWorld while it is enabled and passes changes on to
 * it. Velocities are also stored here, so they can be set and read without a world. Non-finite
 * velocities, torques and explosion inputs are dropped before they reach the simulation.
 */
#include "platform/physics/rigidbody.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics_world.h"

namespace tessellon {

Rigidbody::~Rigidbody() {
    // Leaves the world's table before the memory goes, or the table would keep a dangling pointer.
    if (_world && _slot >= 0) _world->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
    PhysicsWorld::Of(scene()).AddBody(*this);
}

void Rigidbody::OnDisable() {
    // The world sets this pointer to null if it is destroyed first.
    if (_world) _world->RemoveBody(*this);
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    if (_isKinematic == kinematic) return;
    _isKinematic = kinematic;
    if (kinematic) {
        _velocity = glm::vec3(0.0f);
        _angularVelocity = glm::vec3(0.0f);
    }
    if (_world) _world->BodySettingsChanged(*this);
}

void Rigidbody::SetUseGravity(bool useGravity) {
    if (_useGravity == useGravity) return;
    _useGravity = useGravity;
    if (_world) _world->BodySettingsChanged(*this);
}

void Rigidbody::SetMass(float mass) {
    // The floor keeps later divisions by mass finite: 0 or -5 becomes 1e-7, while NaN or infinity
    // becomes 1.
    _mass = std::isfinite(mass) ? std::max(mass, 1e-7f) : 1.0f;
    if (_world) _world->BodySettingsChanged(*this);
}

glm::vec3 Rigidbody::velocity() const {
    return _world ? _world->BodyVelocity(*this) : _velocity;
}

void Rigidbody::SetVelocity(const glm::vec3& velocity) {
    if (!std::isfinite(velocity.x + velocity.y + velocity.z) || _isKinematic) return;
    _velocity = velocity;
    if (_world) _world->SetBodyVelocity(*this, velocity);
}

glm::vec3 Rigidbody::angularVelocity() const {
    return _world ? _world->BodyAngularVelocity(*this) : _angularVelocity;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& angularVelocity) {
    if (!std::isfinite(angularVelocity.x + angularVelocity.y + angularVelocity.z) || _isKinematic)
        return;
    glm::vec3 spin = angularVelocity;
    const float length = glm::length(spin);
    // Scaling keeps the axis: with a limit of 7, (0, 14, 0) becomes (0, 7, 0).
    if (length > _maxAngularVelocity) spin *= _maxAngularVelocity / length;
    _angularVelocity = spin;
    if (_world) _world->SetBodyAngularVelocity(*this, spin);
}

// Skips the setters, which ignore kinematic bodies, so this works on those too.
void Rigidbody::ZeroVelocities() {
    _velocity = glm::vec3(0.0f);
    _angularVelocity = glm::vec3(0.0f);
    if (_world) {
        _world->SetBodyVelocity(*this, _velocity);
        _world->SetBodyAngularVelocity(*this, _angularVelocity);
    }
}

void Rigidbody::SetMaxAngularVelocity(float radiansPerSecond) {
    if (!(radiansPerSecond >= 0)) return;
    _maxAngularVelocity = radiansPerSecond;
    const glm::vec3 spin = angularVelocity();
    // The setter clamps to the limit stored just above.
    if (glm::length(spin) > _maxAngularVelocity) SetAngularVelocity(spin);
}

void Rigidbody::AddTorque(const glm::vec3& torque) {
    if (_isKinematic || !std::isfinite(torque.x + torque.y + torque.z)) return;
    _pendingTorque += torque;
}

void Rigidbody::AddExplosionImpulse(float strength, const glm::vec3& center, float radius,
                                    float upwardsModifier) {
    if (_isKinematic) return;
    if (!std::isfinite(strength + radius + upwardsModifier) ||
        !std::isfinite(center.x + center.y + center.z))
        return;
    const glm::vec3 position = transform().position();
    const float distance = glm::length(position - center);
    float falloff = 1.0f;
    if (radius > 0) {
        if (distance > radius) return;
        // With radius 10, a body 4 away gets 0.6 of the strength. A radius of 0 or less means no
        // falloff.
        falloff = 1.0f - distance / radius;
    }
    // Lowering the origin adds lift: 3 to the side with a modifier of 4 gives (0.6, 0.8). Falloff
    // still uses the real centre.
    glm::vec3 direction = position - (center - glm::vec3(0.0f, upwardsModifier, 0.0f));
    const float length = glm::length(direction);
    // A body right at the origin is pushed straight up, avoiding a division by zero.
    direction = length > 1e-6f ? direction / length : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 impulse = direction * (strength * falloff);
    if (_world && _slot >= 0) {
        _world->ApplyBodyImpulse(*this, impulse);
    } else {
        // Without registration, the impulse becomes a change of the stored velocity.
        _velocity += impulse / _mass;
    }
}

bool Rigidbody::IsSleeping() const {
    return _world && _world->BodySleeping(*this);
}

void Rigidbody::WakeUp() {
    if (_world) _world->WakeBody(*this);
}

}  // namespace tessellon
