#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/scene_system.h"

namespace tessellon {

class Collider;
class Rigidbody;
class Scene;
class Transform;

// Whether a query reports trigger volumes.
enum class QueryTriggers : uint8_t { Collide, Ignore };

inline constexpr uint32_t AllLayers = 0xffffffffu;

// The scene's physics: rigid bodies simulated by Bullet, trigger volumes, collision and trigger
// events, and overlap queries. Main thread only, like the scene.
//
// Queries see the current pose of every enabled collider, including colliders enabled, moved,
// re-parented or disabled earlier in the same frame: a transform change marks the colliders
// below it, and the next query or step brings just those up to date. A disabled collider is not
// in the world at all.
//
// Per physics step (after every FixedUpdate): the body poses are taken from transforms that
// game code moved, Bullet steps, non-kinematic bodies write their poses back, then trigger
// events (exits, enters, stays) and collision enters are delivered. Events go to the enabled
// components of the collider's object and, when the collider belongs to a body on another
// object, of the body's object too. Both sides of a pair are told. A trigger pair reports only
// when at least one side belongs to a body: two static volumes never report. Disabling or
// destroying a collider (or deactivating its object) ends its trigger pairs at once with an
// exit to both sides; a later overlap enters again. An exception thrown by an event handler is
// logged and ends only that call.
//
// Static colliders join Bullet's own world only while a non-kinematic body is near them, so a
// city of static bricks costs the simulation nothing where nothing moves.
class PhysicsWorld final : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The scene's world, added to the scene on first use.
    static PhysicsWorld& Of(Scene& scene);

    // --- settings -------------------------------------------------------------------------
    // Default (0, -9.8, 0). Applies to every body with gravity on, asleep ones are woken.
    void SetGravity(const glm::vec3& gravity);
    glm::vec3 gravity() const;

    // Colliders on two layers that ignore each other neither touch nor report triggers, and
    // bodies on them pass through each other. All pairs collide by default. A body collides by
    // the layer of its own object.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    bool LayersCollide(int layer1, int layer2) const {
        return !GetIgnoreLayerCollision(layer1, layer2);
    }

    // Two given colliders neither touch nor report each other while both exist. In the
    // simulation the whole bodies (or static colliders) they belong to stop touching.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool GetIgnoreCollision(const Collider& a, const Collider& b) const;

    // --- queries ----------------------------------------------------------------------------
    // Each query reports enabled colliders whose object's layer is in layerMask and that overlap
    // the given shape (surfaces that merely touch do not count). Results go into the caller's
    // buffer in no particular order; at most results.size() are written and their count is
    // returned. Slots past the count are left as they were. A shape with a negative or NaN size
    // finds nothing.
    int OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents, const glm::quat& rotation,
                   std::span<Collider*> results, uint32_t layerMask = AllLayers,
                   QueryTriggers triggers = QueryTriggers::Collide);
    int OverlapSphere(const glm::vec3& center, float radius, std::span<Collider*> results,
                      uint32_t layerMask = AllLayers,
                      QueryTriggers triggers = QueryTriggers::Collide);
    bool CheckBox(const glm::vec3& center, const glm::vec3& halfExtents, const glm::quat& rotation,
                  uint32_t layerMask = AllLayers, QueryTriggers triggers = QueryTriggers::Collide);
    bool CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask = AllLayers,
                     QueryTriggers triggers = QueryTriggers::Collide);

    // --- figures ----------------------------------------------------------------------------
    struct Stats {
        int colliders = 0;      // registered (enabled) colliders
        int bodies = 0;         // registered rigid bodies
        int bulletStatics = 0;  // static colliders currently in Bullet's world
        int triggerPairs = 0;   // trigger pairs overlapping after the last step
        int64_t steps = 0;
    };
    Stats stats() const;

    // --- scene hooks --------------------------------------------------------------------------
    void FixedStep(Scene& scene, float step) override;
    void SceneCleared(Scene& scene) override;

private:
    friend class Collider;
    friend class Rigidbody;
    struct Impl;

    // Called by the components.
    void AddCollider(Collider& collider);
    void RemoveCollider(Collider& collider, bool deliverExits);
    void ColliderChanged(Collider& collider);
    Rigidbody* AttachedBody(const Collider& collider);
    void AddBody(Rigidbody& body);
    void RemoveBody(Rigidbody& body);
    void BodySettingsChanged(Rigidbody& body);
    glm::vec3 BodyVelocity(const Rigidbody& body) const;
    glm::vec3 BodyAngularVelocity(const Rigidbody& body) const;
    void SetBodyVelocity(Rigidbody& body, const glm::vec3& velocity);
    void SetBodyAngularVelocity(Rigidbody& body, const glm::vec3& angularVelocity);
    void ApplyBodyImpulse(Rigidbody& body, const glm::vec3& impulse);
    bool BodySleeping(const Rigidbody& body) const;
    void WakeBody(Rigidbody& body);

    std::unique_ptr<Impl> _impl;
};

}  // namespace tessellon
