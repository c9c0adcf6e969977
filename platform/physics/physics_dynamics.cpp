// Rigid bodies on Bullet: their shapes, poses and settings, the static colliders that Bullet
// sees near moving bodies, the step and collision enters.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/collision.h"
#include "platform/physics/internal/physics_world_impl.h"
#include "platform/physics/rigidbody.h"

namespace tessellon {

using physics::AttachedCollider;
using physics::BodyRecord;
using physics::BulletStatic;
using physics::ColliderRecord;
using physics::LeafShape;
using physics::PairKey;

namespace {

// Bullet filter groups: what may pair with what in its broadphase.
constexpr int DynamicGroup = 1;
constexpr int KinematicGroup = 2;
constexpr int StaticGroup = 4;

// Bullet object user indices: which table the second index points into.
constexpr int BodyObject = 1;
constexpr int StaticObject = 2;

// Statics that no awake body has needed for this many steps leave Bullet's world.
constexpr int64_t StaticLifetimeSteps = 10;
// How far beyond a body's bounds (plus its motion in one step) statics are brought in.
constexpr float StaticReach = 0.05f;
// Contact points at most this far apart count as touching.
constexpr float TouchingDistance = 0.001f;
// Bullet scales spin by (1 - damping) to the power of the elapsed seconds, so a freely turning
// body loses about 5% of its spin each second.
constexpr float AngularDamping = 0.05f;

btVector3 ToBullet(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 FromBullet(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
// Bullet's quaternion constructor takes w last and glm's takes it first, so the two conversions
// list the components in different orders.
btQuaternion ToBullet(const glm::quat& q) {
    return {q.x, q.y, q.z, q.w};
}
glm::quat FromBullet(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

glm::quat RotationOf(const LeafShape& shape) {
    if (shape.sphere) return {1.0f, 0.0f, 0.0f, 0.0f};
    return glm::normalize(glm::quat_cast(shape.Box().axes));
}

// A sphere keeps its radius in halfExtents.x. Sizes are raised to at least 1e-4 so that a flat or
// zero-sized collider still gives Bullet a shape with volume.
std::unique_ptr<btCollisionShape> MakeShape(const LeafShape& shape) {
    if (shape.sphere) {
        return std::make_unique<btSphereShape>(std::max(shape.halfExtents.x, 1e-4f));
    }
    const glm::vec3 half = glm::max(shape.halfExtents, glm::vec3(1e-4f));
    auto box = std::make_unique<btBoxShape>(ToBullet(half));
    // Bullet's default margin (4 cm) is larger than a brick; keep it well inside the box.
    const float smallest = std::min(half.x, std::min(half.y, half.z));
    // A half extent of 0.05 gives a margin of 0.01; one of 0.5 would give 0.1 and is held to 0.04.
    box->setMargin(std::clamp(smallest * 0.2f, 1e-4f, 0.04f));
    return box;
}

float SmallestHalfExtent(const LeafShape& shape) {
    if (shape.sphere) return shape.halfExtents.x;
    const glm::vec3& h = shape.halfExtents;
    return std::min(h.x, std::min(h.y, h.z));
}

}  // namespace

// ---- the PhysicsWorld's body interface ---------------------------------------------------------

void PhysicsWorld::AddBody(Rigidbody& body) {
    if (body._slot >= 0) return;
    body._world = this;
    body._slot = _impl->AddBody(body);
}

void PhysicsWorld::RemoveBody(Rigidbody& body) {
    if (body._slot < 0 || body._world != this) return;
    _impl->RemoveBody(body._slot);
    body._slot = -1;
}

void PhysicsWorld::BodySettingsChanged(Rigidbody& body) {
    if (body._slot < 0 || body._world != this) return;
    physics::BodyRecord& record = _impl->bodies[body._slot];
    const bool inWorld = record.inBulletWorld;
    // Bullet takes the filter group and mask when a body is added, and both depend on whether it
    // is kinematic, so the body leaves the world and enters again. ApplySettings runs in between
    // because Bullet looks at the kinematic flag on adding.
    if (inWorld) _impl->RemoveFromBulletWorld(record);
    _impl->ApplySettings(record);
    if (inWorld) _impl->AddToBulletWorld(record);
}

glm::vec3 PhysicsWorld::BodyVelocity(const Rigidbody& body) const {
    // Outside this world the stored field answers. Impl::AddBody seeds Bullet from that field and
    // Impl::RemoveBody writes the last simulated value back, so the velocity carries over both
    // ways.
    if (body._slot < 0 || body._world != this) return body._velocity;
    return FromBullet(_impl->bodies[body._slot].bullet->getLinearVelocity());
}

glm::vec3 PhysicsWorld::BodyAngularVelocity(const Rigidbody& body) const {
    if (body._slot < 0 || body._world != this) return body._angularVelocity;
    return FromBullet(_impl->bodies[body._slot].bullet->getAngularVelocity());
}

void PhysicsWorld::SetBodyVelocity(Rigidbody& body, const glm::vec3& velocity) {
    if (body._slot < 0 || body._world != this) return;
    btRigidBody& bullet = *_impl->bodies[body._slot].bullet;
    bullet.setLinearVelocity(ToBullet(velocity));
    // Setting a velocity does not wake a Bullet body, so a sleeping one would not move. A zero
    // velocity leaves it asleep.
    if (velocity != glm::vec3(0.0f)) bullet.activate(true);
}

void PhysicsWorld::SetBodyAngularVelocity(Rigidbody& body, const glm::vec3& angularVelocity) {
    if (body._slot < 0 || body._world != this) return;
    btRigidBody& bullet = *_impl->bodies[body._slot].bullet;
    bullet.setAngularVelocity(ToBullet(angularVelocity));
    if (angularVelocity != glm::vec3(0.0f)) bullet.activate(true);
}

void PhysicsWorld::ApplyBodyImpulse(Rigidbody& body, const glm::vec3& impulse) {
    if (body._slot < 0 || body._world != this) return;
    // With a mass of 2, an impulse of 6 along y adds 3 to the y velocity. Only the linear part
    // changes, so the impulse adds no spin.
    btRigidBody& bullet = *_impl->bodies[body._slot].bullet;
    // Through the velocity rather than Bullet's inverse mass, which a body that was kinematic
    // until a moment ago may not have yet.
    bullet.setLinearVelocity(bullet.getLinearVelocity() + ToBullet(impulse / body.mass()));
    bullet.activate(true);
}

bool PhysicsWorld::BodySleeping(const Rigidbody& body) const {
    if (body._slot < 0 || body._world != this) return false;
    return _impl->bodies[body._slot].bullet->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::WakeBody(Rigidbody& body) {
    if (body._slot < 0 || body._world != this) return;
    _impl->bodies[body._slot].bullet->activate(true);
}

// ---- bodies ------------------------------------------------------------------------------------

int32_t PhysicsWorld::Impl::AddBody(Rigidbody& rigidbody) {
    int32_t slot;
    // A reused record still holds values of its earlier body, so the fields are reset below, while
    // generation is left to keep counting.
    if (!freeBodies.empty()) {
        slot = freeBodies.back();
        freeBodies.pop_back();
    } else {
        slot = static_cast<int32_t>(bodies.size());
        bodies.emplace_back();
    }
    BodyRecord& body = bodies[slot];
    body.rigidbody = &rigidbody;
    body.colliders.clear();
    body.childSlots.clear();
    body.childShapes.clear();
    body.nearStatics.clear();
    body.hasSolids = false;
    body.shapeDirty = true;
    body.poseDirty = false;
    body.inBulletWorld = false;
    body.stepVelocity = glm::vec3(0.0f);
    // Bullet needs some shape at construction. shapeDirty and inBulletWorld make the next Step
    // build the real compound in RebuildShape, which also puts the body in Bullet's world.
    body.shape = std::make_unique<btEmptyShape>();
    // No motion state is given, so Bullet does not carry poses in or out by itself: PushPose and
    // WriteBack do that.
    btRigidBody::btRigidBodyConstructionInfo info(rigidbody.mass(), nullptr, body.shape.get());
    body.bullet = std::make_unique<btRigidBody>(info);
    body.bullet->setUserIndex(BodyObject);
    body.bullet->setUserIndex2(slot);
    const Transform& transform = rigidbody.transform();
    const btTransform pose(ToBullet(transform.rotation()), ToBullet(transform.position()));
    body.bullet->setWorldTransform(pose);
    // setWorldTransform leaves Bullet's interpolation pose alone; without this line that pose
    // would still be at the origin.
    body.bullet->setInterpolationWorldTransform(pose);
    body.bullet->setLinearVelocity(ToBullet(rigidbody._velocity));
    body.bullet->setAngularVelocity(ToBullet(rigidbody._angularVelocity));
    body.bullet->setDamping(0.0f, AngularDamping);
    body.lastPosition = transform.position();
    ApplySettings(body);
    ++bodyCount;
    // Colliders below may now belong to this body.
    MarkSubtree(rigidbody.gameObject(), false);
    return slot;
}

void PhysicsWorld::Impl::RemoveBody(int32_t slot) {
    BodyRecord& body = bodies[slot];
    Rigidbody* rigidbody = body.rigidbody;
    // A null rigidbody marks a free slot, so a repeated removal does nothing.
    if (!rigidbody) return;
    RemoveFromBulletWorld(body);
    rigidbody->_velocity = FromBullet(body.bullet->getLinearVelocity());
    rigidbody->_angularVelocity = FromBullet(body.bullet->getAngularVelocity());
    for (const AttachedCollider& attached : body.colliders) {
        ColliderRecord& record = records[attached.slot];
        record.body = -1;
        MarkDirty(attached.slot);
    }
    // With these touches forgotten, a collider that is still in contact later can report
    // OnCollisionEnter afresh. This needs body.colliders, so it runs before the clear, and
    // erase_if keeps the order that DeliverCollisions needs for its binary search.
    std::erase_if(contacts, [&](const PairKey& key) {
        return std::any_of(
            body.colliders.begin(), body.colliders.end(),
            [&](const AttachedCollider& a) { return a.slot == key.a || a.slot == key.b; });
    });
    body.colliders.clear();
    // The Bullet body holds a bare pointer to its shape, so it is destroyed before the shapes are.
    body.bullet.reset();
    body.childShapes.clear();
    body.childSlots.clear();
    body.shape.reset();
    body.rigidbody = nullptr;
    ++body.generation;
    freeBodies.push_back(slot);
    --bodyCount;
}

void PhysicsWorld::Impl::AttachCollider(int32_t bodySlot, int32_t colliderSlot, bool solid) {
    BodyRecord& body = bodies[bodySlot];
    body.colliders.push_back({colliderSlot, solid});
    // Triggers have no child shape in the compound, so attaching or detaching one needs no
    // rebuild.
    if (solid) body.shapeDirty = true;
}

void PhysicsWorld::Impl::DetachCollider(int32_t bodySlot, int32_t colliderSlot) {
    BodyRecord& body = bodies[bodySlot];
    auto it = std::find_if(body.colliders.begin(), body.colliders.end(),
                           [&](const AttachedCollider& a) { return a.slot == colliderSlot; });
    if (it == body.colliders.end()) return;
    if (it->solid) body.shapeDirty = true;
    body.colliders.erase(it);
}

// Compares the collider's pose in the body's frame with the one RebuildShape stored, so that the
// body's own travel cancels out. A difference only marks the shape; the next Step rebuilds it.
void PhysicsWorld::Impl::CheckChildPose(int32_t bodySlot, int32_t colliderSlot,
                                        const LeafShape& shape) {
    BodyRecord& body = bodies[bodySlot];
    if (body.shapeDirty) return;
    auto it = std::find_if(body.colliders.begin(), body.colliders.end(),
                           [&](const AttachedCollider& a) { return a.slot == colliderSlot; });
    if (it == body.colliders.end()) return;
    const Transform& transform = body.rigidbody->transform();
    const glm::quat inverse = glm::conjugate(transform.rotation());
    const glm::vec3 localPosition = inverse * (shape.center - transform.position());
    const glm::quat localRotation = inverse * RotationOf(shape);
    constexpr float Epsilon = 1e-5f;
    // q and -q are the same rotation, so the absolute dot product is compared with 1. It is the
    // cosine of half the angle between the two, so a limit of 1e-5 lets turns below about half a
    // degree pass as unmoved.
    const bool moved =
        glm::any(
            glm::greaterThan(glm::abs(localPosition - it->localPosition), glm::vec3(Epsilon))) ||
        std::abs(std::abs(glm::dot(localRotation, it->localRotation)) - 1.0f) > Epsilon ||
        glm::any(
            glm::greaterThan(glm::abs(shape.halfExtents - it->halfExtents), glm::vec3(Epsilon)));
    if (moved) body.shapeDirty = true;
}

void PhysicsWorld::Impl::RebuildShape(BodyRecord& body) {
    const bool inWorld = body.inBulletWorld;
    // Leaving the world drops Bullet's cached contacts for this body, whose child indices refer to
    // the old compound. Adding it again at the end also picks a new mask from hasSolids.
    if (inWorld) RemoveFromBulletWorld(body);
    // The old shapes go only after the body holds the new one.
    auto oldShape = std::move(body.shape);
    auto oldChildren = std::move(body.childShapes);
    body.childShapes.clear();
    body.childSlots.clear();

    const Transform& transform = body.rigidbody->transform();
    const glm::vec3 bodyPosition = transform.position();
    const glm::quat inverse = glm::conjugate(transform.rotation());
    auto compound =
        std::make_unique<btCompoundShape>(true, static_cast<int>(body.colliders.size()));
    float smallest = 1e9f;
    for (AttachedCollider& attached : body.colliders) {
        // One outside every tree (a degenerate transform) has no shape to give.
        const LeafShape* leaf = ShapeOf(records[attached.slot]);
        if (!leaf) continue;
        // Stored for triggers too, before they are skipped, because CheckChildPose compares any
        // attached collider with these three fields.
        attached.localPosition = inverse * (leaf->center - bodyPosition);
        attached.localRotation = inverse * RotationOf(*leaf);
        attached.halfExtents = leaf->halfExtents;
        if (!attached.solid) continue;
        auto shape = MakeShape(*leaf);
        compound->addChildShape(
            btTransform(ToBullet(attached.localRotation), ToBullet(attached.localPosition)),
            shape.get());
        // The compound keeps bare pointers, so childShapes owns the shapes. childSlots grows along
        // with it: child i of the compound belongs to the collider in childSlots[i], which
        // ColliderOfContact relies on. Skipped colliders mean that i is not an index into
        // body.colliders.
        body.childShapes.push_back(std::move(shape));
        body.childSlots.push_back(attached.slot);
        smallest = std::min(smallest, SmallestHalfExtent(*leaf));
    }
    body.hasSolids = !body.childSlots.empty();
    if (body.hasSolids) {
        body.shape = std::move(compound);
        // Small fast bricks would pass through each other within one step without this.
        body.bullet->setCcdMotionThreshold(std::max(smallest, 1e-3f));
        // With a smallest half extent of 0.05 the sweep starts once a step moves the body more
        // than 0.05, which is a speed of 2.5 at a step of 0.02, and it uses a sphere of radius
        // 0.04. The floors keep very thin shapes from reaching zero, which would turn the sweep
        // off.
        body.bullet->setCcdSweptSphereRadius(std::max(smallest * 0.8f, 1e-3f));
    } else {
        body.shape = std::make_unique<btEmptyShape>();
        body.bullet->setCcdMotionThreshold(0.0f);
    }
    body.bullet->setCollisionShape(body.shape.get());
    body.shapeDirty = false;
    // The inertia comes from the new shape and the mask from hasSolids, so the settings and the
    // return to the world come last.
    ApplySettings(body);
    AddToBulletWorld(body);
}

void PhysicsWorld::Impl::ApplySettings(BodyRecord& body) {
    const Rigidbody& rigidbody = *body.rigidbody;
    btRigidBody& bullet = *body.bullet;
    if (rigidbody.isKinematic()) {
        bullet.setCollisionFlags(bullet.getCollisionFlags() |
                                 btCollisionObject::CF_KINEMATIC_OBJECT);
        bullet.forceActivationState(DISABLE_DEACTIVATION);
        bullet.setMassProps(0.0f, btVector3(0, 0, 0));
        bullet.setLinearVelocity(btVector3(0, 0, 0));
        bullet.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        bullet.setCollisionFlags(bullet.getCollisionFlags() &
                                 ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet's ordinary setActivationState, which activate uses, does not leave
        // DISABLE_DEACTIVATION, so without the forced change a body that was once kinematic could
        // not fall asleep.
        if (bullet.getActivationState() == DISABLE_DEACTIVATION)
            bullet.forceActivationState(ACTIVE_TAG);
        bullet.activate(true);
        btVector3 inertia(0, 0, 0);
        if (body.hasSolids) {
            body.shape->calculateLocalInertia(rigidbody.mass(), inertia);
        } else {
            // A small ball's inertia, so that a body without solid colliders still turns sanely.
            const float i = 0.4f * rigidbody.mass() * 0.05f * 0.05f;
            // For a solid ball of radius 0.05 and a mass of 2 this is 0.4 * 2 * 0.0025 = 0.002 on
            // each axis. With zero inertia Bullet would not let the body turn at all.
            inertia = btVector3(i, i, i);
        }
        bullet.setMassProps(rigidbody.mass(), inertia);
    }
    // setMassProps changes only the local inertia; the world-space inverse that torques and
    // contacts use has to be worked out again from it.
    bullet.updateInertiaTensor();
    // Bullet's setGravity stores a force worked out from the current mass, so this block must
    // follow setMassProps.
    if (rigidbody.useGravity() && !rigidbody.isKinematic()) {
        bullet.setFlags(bullet.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        bullet.setGravity(ToBullet(gravity));
    } else {
        bullet.setFlags(bullet.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        bullet.setGravity(btVector3(0, 0, 0));
    }
}

void PhysicsWorld::Impl::AddToBulletWorld(BodyRecord& body) {
    if (body.inBulletWorld) return;
    int group = DynamicGroup;
    // A mask of zero keeps a body without solids out of all pairs, while Bullet still integrates
    // its motion.
    int mask = 0;
    if (body.hasSolids) {
        if (body.rigidbody->isKinematic()) {
            group = KinematicGroup;
            // LayerFilter needs both sides to accept, so a kinematic body pairs with dynamic
            // bodies but not with statics or other kinematic ones.
            mask = DynamicGroup;
        } else {
            mask = DynamicGroup | KinematicGroup | StaticGroup;
        }
    }
    dynamics->addRigidBody(body.bullet.get(), group, mask);
    // Bullet gives every body the world's gravity when it is added.
    if (!body.rigidbody->useGravity() || body.rigidbody->isKinematic())
        body.bullet->setGravity(btVector3(0, 0, 0));
    body.inBulletWorld = true;
}

void PhysicsWorld::Impl::RemoveFromBulletWorld(BodyRecord& body) {
    if (!body.inBulletWorld) return;
    dynamics->removeRigidBody(body.bullet.get());
    body.inBulletWorld = false;
}

// Runs before Bullet's step, so stepVelocity holds the speed from before the impact, which
// DeliverCollisions reports; after the step the solver has already changed it.
void PhysicsWorld::Impl::PushPose(BodyRecord& body, float step) {
    Rigidbody& rigidbody = *body.rigidbody;
    const Transform& transform = rigidbody.transform();
    const glm::vec3 position = transform.position();
    btRigidBody& bullet = *body.bullet;
    if (rigidbody.isKinematic()) {
        // A kinematic body that moved 0.1 since the last step, with a step of 0.02, gets a
        // velocity of 5. lastPosition is therefore updated only further down.
        body.stepVelocity = step > 0 ? (position - body.lastPosition) / step : glm::vec3(0.0f);
    } else {
        body.stepVelocity = FromBullet(bullet.getLinearVelocity());
    }
    if (body.poseDirty) {
        const btTransform pose(ToBullet(transform.rotation()), ToBullet(position));
        bullet.setWorldTransform(pose);
        // Bullet works out a kinematic body's velocity from the gap between its interpolation pose
        // and its new pose, so the old interpolation pose must stay for those. Moving both would
        // make the body seem to stand still.
        if (!rigidbody.isKinematic()) {
            bullet.setInterpolationWorldTransform(pose);
            bullet.activate(true);
        }
        if (body.inBulletWorld) dynamics->updateSingleAabb(&bullet);
        body.poseDirty = false;
    }
    body.lastPosition = position;
    // Bullet drops applied torques at the end of its step, so this one acts for a single step. It
    // is cleared for kinematic bodies as well, or it would act later, once the body became
    // dynamic.
    if (rigidbody._pendingTorque != glm::vec3(0.0f)) {
        if (!rigidbody.isKinematic()) {
            bullet.applyTorque(ToBullet(rigidbody._pendingTorque));
            bullet.activate(true);
        }
        rigidbody._pendingTorque = glm::vec3(0.0f);
    }
}

void PhysicsWorld::Impl::WriteBack() {
    writingBack = true;
    for (BodyRecord& body : bodies) {
        // Kinematic poses go the other way, from the transform to Bullet, in PushPose.
        if (!body.rigidbody || !body.inBulletWorld || body.rigidbody->isKinematic()) continue;
        btRigidBody& bullet = *body.bullet;
        if (!bullet.isActive()) continue;
        const float limit = body.rigidbody->maxAngularVelocity();
        const btVector3 spin = bullet.getAngularVelocity();
        // Keeps the axis and lowers the speed: a limit of 7 and a spin of 14 give a factor of 0.5.
        // The strict comparison means that a spin of zero is never divided by.
        if (spin.length2() > limit * limit)
            bullet.setAngularVelocity(spin * (limit / spin.length()));
        const btTransform& pose = bullet.getWorldTransform();
        const glm::vec3 position = FromBullet(pose.getOrigin());
        body.rigidbody->transform().SetPositionAndRotation(position,
                                                           FromBullet(pose.getRotation()));
        // With lastPosition and poseDirty set here, Bullet's own result is not taken for an
        // outside move and pushed back at the next step.
        body.lastPosition = position;
        body.poseDirty = false;
    }
    writingBack = false;
}

// ---- statics in Bullet's world -----------------------------------------------------------------

void PhysicsWorld::Impl::MaterializeStatics(float step) {
    // Only static colliders near awake dynamic bodies are given a Bullet object. PushPose must
    // have run for every body first, since the search uses their Bullet poses and velocities.
    for (BodyRecord& body : bodies) {
        if (!body.rigidbody || !body.inBulletWorld || !body.hasSolids) continue;
        if (body.rigidbody->isKinematic()) continue;
        btRigidBody& bullet = *body.bullet;
        if (bullet.isActive()) {
            btVector3 min, max;
            bullet.getAabb(min, max);
            // At a speed of 10 and a step of 0.02 the bounds grow by 0.2 + 0.05 = 0.25 on every
            // side, so the direction of travel does not matter.
            const float reach = bullet.getLinearVelocity().length() * step + StaticReach;
            const Aabb bounds{FromBullet(min) - glm::vec3(reach),
                              FromBullet(max) + glm::vec3(reach)};
            const int layer = body.rigidbody->gameObject().layer();
            // The list outlives this step, because the branch for sleeping bodies goes on using
            // it.
            body.nearStatics.clear();
            Traverse(physics::StaticSolid, layerMasks[layer & 31], bounds,
                     [&](const LeafShape& leaf) {
                         body.nearStatics.push_back(static_cast<int32_t>(leaf.slot));
                         return true;
                     });
            for (int32_t slot : body.nearStatics) {
                ColliderRecord& record = records[slot];
                if (record.bulletStatic >= 0) {
                    statics[record.bulletStatic].lastNeeded = steps;
                    continue;
                }
                const LeafShape& leaf = *ShapeOf(record);
                int32_t index;
                if (!freeStatics.empty()) {
                    index = freeStatics.back();
                    freeStatics.pop_back();
                } else {
                    index = static_cast<int32_t>(statics.size());
                    statics.emplace_back();
                }
                BulletStatic& entry = statics[index];
                entry.slot = slot;
                entry.lastNeeded = steps;
                entry.shape = MakeShape(leaf);
                entry.object = std::make_unique<btCollisionObject>();
                entry.object->setCollisionShape(entry.shape.get());
                entry.object->setWorldTransform(
                    btTransform(ToBullet(RotationOf(leaf)), ToBullet(leaf.center)));
                entry.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
                entry.object->setUserIndex(StaticObject);
                entry.object->setUserIndex2(index);
                // The pair filter can be asked about the object while it is being added, and
                // ObjectLayer then reads the user indices and entry.slot, so those are filled in
                // first.
                dynamics->addCollisionObject(entry.object.get(), StaticGroup, DynamicGroup);
                record.bulletStatic = index;
                ++staticCount;
            }
        } else {
            // Asleep: keep what it rests on without searching again.
            for (int32_t slot : body.nearStatics) {
                const ColliderRecord& record = records[slot];
                // A collider on the remembered list may have gone or lost its Bullet object since
                // the search, hence both checks.
                if (record.collider && record.bulletStatic >= 0)
                    statics[record.bulletStatic].lastNeeded = steps;
            }
        }
    }
}

void PhysicsWorld::Impl::ExpireStatics() {
    for (int32_t i = 0; i < static_cast<int32_t>(statics.size()); ++i) {
        // A static last needed at step 100 stays through step 110 and goes at step 111. No body is
        // woken, since sleeping bodies renew the statics on their lists in MaterializeStatics.
        if (statics[i].slot >= 0 && statics[i].lastNeeded + StaticLifetimeSteps < steps)
            DropBulletStatic(i, false);
    }
}

void PhysicsWorld::Impl::WakeBodiesNear(const btVector3& min, const btVector3& max) {
    for (BodyRecord& body : bodies) {
        if (!body.rigidbody || !body.inBulletWorld) continue;
        btVector3 bodyMin, bodyMax;
        body.bullet->getAabb(bodyMin, bodyMax);
        if (TestAabbAgainstAabb2(min, max, bodyMin, bodyMax)) body.bullet->activate(true);
    }
}

void PhysicsWorld::Impl::DropBulletStatic(int32_t index, bool wakeNeighbours) {
    BulletStatic& entry = statics[index];
    if (entry.slot < 0) return;
    // Bullet does not simulate a sleeping body, so one that rested on this static would hang in
    // the air unless woken. The bounds are widened because resting contact can leave a small gap.
    if (wakeNeighbours) {
        btVector3 min, max;
        entry.object->getCollisionShape()->getAabb(entry.object->getWorldTransform(), min, max);
        WakeBodiesNear(min - btVector3(StaticReach, StaticReach, StaticReach),
                       max + btVector3(StaticReach, StaticReach, StaticReach));
    }
    // The world keeps a bare pointer to the object, and the object one to its shape, so they are
    // let go in that order. A slot of -1 then marks the entry as free.
    dynamics->removeCollisionObject(entry.object.get());
    records[entry.slot].bulletStatic = -1;
    entry.object.reset();
    entry.shape.reset();
    entry.slot = -1;
    freeStatics.push_back(index);
    --staticCount;
}

void PhysicsWorld::Impl::UpdateBulletStatic(int32_t slot, const LeafShape& leaf) {
    ColliderRecord& record = records[slot];
    // The collider must already have a Bullet object: bulletStatic is used as an index without a
    // check.
    BulletStatic& entry = statics[record.bulletStatic];
    const btTransform pose(ToBullet(RotationOf(leaf)), ToBullet(leaf.center));
    btVector3 oldMin, oldMax;
    entry.object->getCollisionShape()->getAabb(entry.object->getWorldTransform(), oldMin, oldMax);
    auto shape = MakeShape(leaf);
    btVector3 newMin, newMax;
    shape->getAabb(pose, newMin, newMax);
    // Exact comparison works because an unmoved collider goes through the same arithmetic and
    // gives the same numbers. Going on would wake the bodies resting on it for nothing.
    if (oldMin == newMin && oldMax == newMax &&
        entry.object->getWorldTransform().getBasis() == pose.getBasis())
        return;  // marked by a change that did not move it
    entry.object->setWorldTransform(pose);
    // The object gets the new shape before the assignment below destroys the old one.
    entry.object->setCollisionShape(shape.get());
    entry.shape = std::move(shape);
    dynamics->updateSingleAabb(entry.object.get());
    // The old place wakes bodies that may have lost their support, the new place those that the
    // static has moved into.
    WakeBodiesNear(oldMin - btVector3(StaticReach, StaticReach, StaticReach),
                   oldMax + btVector3(StaticReach, StaticReach, StaticReach));
    WakeBodiesNear(newMin, newMax);
}

// ---- Bullet's pair filter ----------------------------------------------------------------------

bool PhysicsWorld::Impl::LayerFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                                              btBroadphaseProxy* proxy1) const {
    // A custom filter replaces Bullet's own mask test, so it is done here, in both directions.
    if (!(proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask)) return false;
    if (!(proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask)) return false;
    const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    return world->BulletPairAllowed(*a, *b);
}

// An object not marked as a body is taken to be a static, so anything put in Bullet's world needs
// these indices. A body counts with its own game object's layer, whatever its child colliders
// have.
int PhysicsWorld::Impl::ObjectLayer(const btCollisionObject& object) const {
    if (object.getUserIndex() == BodyObject)
        return bodies[object.getUserIndex2()].rigidbody->gameObject().layer();
    return records[statics[object.getUserIndex2()].slot].collider->gameObject().layer();
}

bool PhysicsWorld::Impl::BulletPairAllowed(const btCollisionObject& a,
                                           const btCollisionObject& b) const {
    if (!LayersCollide(ObjectLayer(a), ObjectLayer(b))) return false;
    // Ignored collider pairs: the whole objects stop touching.
    auto collidersOf = [&](const btCollisionObject& object, std::vector<const Collider*>& out) {
        if (object.getUserIndex() == BodyObject) {
            for (int32_t slot : bodies[object.getUserIndex2()].childSlots)
                out.push_back(records[slot].collider);
        } else {
            out.push_back(records[statics[object.getUserIndex2()].slot].collider);
        }
    };
    std::vector<const Collider*> left;
    std::vector<const Collider*> right;
    collidersOf(a, left);
    collidersOf(b, right);
    for (const Collider* x : left) {
        if (!x->IgnoresAny()) continue;
        for (const Collider* y : right) {
            if (Ignored(*x, *y)) return false;
        }
    }
    return true;
}

void PhysicsWorld::Impl::RefreshBulletPairs() {
    bulletPairsStale = false;
    // Re-adding every object makes Bullet ask the filter again about each pair.
    const btCollisionObjectArray& objects = dynamics->getCollisionObjectArray();
    // Removing and adding objects reorders Bullet's live array, so the loop works on a copy.
    std::vector<btCollisionObject*> all(objects.size());
    for (int i = 0; i < objects.size(); ++i) all[i] = objects[i];
    for (btCollisionObject* object : all) {
        const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
        // Read before the removal, which destroys the proxy.
        const int group = proxy->m_collisionFilterGroup;
        const int mask = proxy->m_collisionFilterMask;
        if (btRigidBody* body = btRigidBody::upcast(object)) {
            dynamics->removeRigidBody(body);
            dynamics->addRigidBody(body, group, mask);
            const Rigidbody& rigidbody = *bodies[body->getUserIndex2()].rigidbody;
            if (!rigidbody.useGravity() || rigidbody.isKinematic())
                body->setGravity(btVector3(0, 0, 0));
        } else {
            dynamics->removeCollisionObject(object);
            dynamics->addCollisionObject(object, group, mask);
        }
    }
}

// ---- the step ----------------------------------------------------------------------------------

void PhysicsWorld::Impl::Step(float step) {
    // Written this way round, the test refuses a NaN step as well as zero and negative ones.
    if (!(step > 0)) return;
    Sync();
    if (bulletPairsStale) RefreshBulletPairs();
    for (BodyRecord& body : bodies) {
        if (!body.rigidbody) continue;
        // New bodies enter Bullet's world here. MaterializeStatics skips bodies outside it, so it
        // has to wait for this loop.
        if (body.shapeDirty || !body.inBulletWorld) RebuildShape(body);
        PushPose(body, step);
    }
    MaterializeStatics(step);
    ExpireStatics();
    // With zero allowed sub-steps Bullet takes the given time as one variable step, so one call
    // here is exactly one step.
    dynamics->stepSimulation(step, 0, step);
    WriteBack();
    // WriteBack has moved transforms and UpdateTriggers searches by collider shapes, so those are
    // brought up to date first. Handlers run last, with Bullet's results for the step in place.
    Sync();
    ++steps;
    UpdateTriggers();
    DeliverCollisions();
}

int32_t PhysicsWorld::Impl::ColliderOfContact(const btCollisionObject& object,
                                              int childIndex) const {
    if (object.getUserIndex() == BodyObject) {
        const BodyRecord& body = bodies[object.getUserIndex2()];
        // Without a usable child index the collider is certain only when the body has a single
        // one; otherwise -1 makes DeliverCollisions skip the contact.
        if (childIndex < 0 || childIndex >= static_cast<int>(body.childSlots.size())) {
            return body.childSlots.size() == 1 ? body.childSlots[0] : -1;
        }
        return body.childSlots[childIndex];
    }
    if (object.getUserIndex() == StaticObject) return statics[object.getUserIndex2()].slot;
    return -1;
}

void PhysicsWorld::Impl::DeliverCollisions() {
    struct Touch {
        PairKey key;
        int32_t first;  // the collider on Bullet's side A
        glm::vec3 point;
        glm::vec3 normalOnSecond;  // from side B towards side A
    };
    std::vector<Touch> touches;
    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        int best = -1;
        // Picks the deepest point: of the distances 0.004, -0.002 and 0.0005 the second wins, as
        // the first is over the limit and the third is less deep. Negative distances are overlaps.
        float bestDistance = TouchingDistance;
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const float distance = manifold->getContactPoint(p).getDistance();
            if (distance <= bestDistance) {
                bestDistance = distance;
                best = p;
            }
        }
        if (best < 0) continue;
        const btManifoldPoint& point = manifold->getContactPoint(best);
        const int32_t a = ColliderOfContact(*manifold->getBody0(), point.m_index0);
        const int32_t b = ColliderOfContact(*manifold->getBody1(), point.m_index1);
        if (a < 0 || b < 0 || a == b) continue;
        // MakeKey may swap the two colliders, so the one on side A is kept separately to say which
        // way the normal points.
        touches.push_back({MakeKey(a, b), a, FromBullet(point.getPositionWorldOnB()),
                           FromBullet(point.m_normalWorldOnB)});
    }
    // Several manifolds can report the same pair, and one touch per pair is kept. The sorted order
    // also carries over to contacts, which the next step searches with binary_search.
    std::sort(touches.begin(), touches.end(),
              [](const Touch& x, const Touch& y) { return x.key < y.key; });
    touches.erase(std::unique(touches.begin(), touches.end(),
                              [](const Touch& x, const Touch& y) { return x.key == y.key; }),
                  touches.end());
    // contacts holds this step's pairs before any handler runs, so a handler that removes a body
    // erases from the current list. The loop below walks the local touches and is not disturbed.
    std::vector<PairKey> previous = std::move(contacts);
    contacts.clear();
    for (const Touch& touch : touches) contacts.push_back(touch.key);

    for (const Touch& touch : touches) {
        if (std::binary_search(previous.begin(), previous.end(), touch.key)) continue;
        const int32_t second = touch.first == touch.key.a ? touch.key.b : touch.key.a;
        const uint32_t firstGeneration =
            touch.first == touch.key.a ? touch.key.generationA : touch.key.generationB;
        const uint32_t secondGeneration =
            touch.first == touch.key.a ? touch.key.generationB : touch.key.generationA;
        // A collider without a body counts as standing still. With self at 5 and other at -2 along
        // x, relativeVelocity is 7, and the other side gets -7.
        auto velocityOf = [&](int32_t slot) {
            const int32_t body = records[slot].body;
            return body >= 0 ? bodies[body].stepVelocity : glm::vec3(0.0f);
        };
        auto deliver = [&](int32_t self, uint32_t selfGeneration, int32_t other,
                           uint32_t otherGeneration, const glm::vec3& normal) {
            // An earlier handler, even the one for this touch's other side, may have removed a
            // collider, and its slot may have a new owner; the generations reveal that.
            if (!Alive(self, selfGeneration) || !Alive(other, otherGeneration)) return;
            Collider& otherCollider = *records[other].collider;
            Collision collision;
            collision.collider = &otherCollider;
            collision.rigidbody = otherCollider.attachedRigidbody();
            collision.gameObject = &otherCollider.gameObject();
            collision.relativeVelocity = velocityOf(self) - velocityOf(other);
            collision.point = touch.point;
            collision.normal = normal;
            DeliverToSide(
                *records[self].collider,
                [&](Component& component) { component.OnCollisionEnter(collision); },
                "OnCollisionEnter");
        };
        // Bullet's normal points from B to A, so side A gets it as it is and side B gets it
        // negated: each receives a normal that points towards itself.
        deliver(touch.first, firstGeneration, second, secondGeneration, touch.normalOnSecond);
        deliver(second, secondGeneration, touch.first, firstGeneration, -touch.normalOnSecond);
    }
}

}  // namespace tessellon
