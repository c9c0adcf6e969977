#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"

namespace tessellon {

class PhysicsWorld;

// A body simulated by the physics world while the component is enabled and its object active.
// Its shape is the union of the solid colliders that belong to it (on its object and on
// descendants that have no nearer Rigidbody); its pose is its object's transform, which the
// world writes after every step for a non-kinematic body. Moving the transform from game code
// teleports the body. The centre of mass is the object's position.
//
// A kinematic body is moved only by its transform; it pushes non-kinematic bodies and is not
// affected by gravity, forces or impulses. Units: kilograms, metres, seconds, radians.
// Settings may be changed at any time, also while the component is disabled; they take effect
// when it is enabled.
class Rigidbody final : public Component {
public:
    static constexpr float DefaultMaxAngularVelocity = 7.0f;

    ~Rigidbody() override;

    bool isKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool kinematic);
    bool useGravity() const { return _useGravity; }
    void SetUseGravity(bool useGravity);
    float mass() const { return _mass; }
    // Clamped to at least 1e-7 kg.
    void SetMass(float mass);

    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& velocity);
    // Radians per second about the world axes.
    glm::vec3 angularVelocity() const;
    void SetAngularVelocity(const glm::vec3& angularVelocity);
    // Sets both velocities to zero.
    void ZeroVelocities();

    // The spin is clamped to this after every step (and when set). Default 7 rad/s.
    float maxAngularVelocity() const { return _maxAngularVelocity; }
    void SetMaxAngularVelocity(float radiansPerSecond);

    // A torque (newton metres, world axes) applied as a force over the next physics step; calls
    // within one step add up. Ignored on a kinematic body.
    void AddTorque(const glm::vec3& torque);

    // An explosion impulse: along the direction from `center` to the body's position, with the
    // centre taken `upwardsModifier` metres lower for the direction only (so a positive modifier
    // lifts the body), of magnitude strength x (1 - distance / radius), where distance is from
    // `center` to the body's position. Nothing happens beyond the radius; a radius of 0 or less
    // applies the full strength at any distance. A body at the centre is pushed straight up.
    // Ignored on a kinematic body. Newton seconds.
    void AddExplosionImpulse(float strength, const glm::vec3& center, float radius,
                             float upwardsModifier = 0.0f);

    bool IsSleeping() const;
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;

    bool _isKinematic = false;
    bool _useGravity = true;
    float _mass = 1.0f;
    float _maxAngularVelocity = DefaultMaxAngularVelocity;
    // Kept here while the body is not in the world.
    glm::vec3 _velocity{0.0f};
    glm::vec3 _angularVelocity{0.0f};
    glm::vec3 _pendingTorque{0.0f};
    PhysicsWorld* _world = nullptr;
    int32_t _slot = -1;  // index in the world's body table while registered
};

}  // namespace tessellon
