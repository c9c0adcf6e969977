#pragma once

// The physics world's state. Private to platform/physics: this header includes Bullet and must
// never be included from a public header.

#include <btBulletDynamicsCommon.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/aabb_tree.h"
#include "platform/physics/internal/relocating_array.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/shape_overlap.h"

namespace tessellon {

class Component;
class GameObject;
class Scene;
struct Collision;

namespace physics {

// Colliders are kept in one tree per layer and category, the category saying whether they can
// move (belong to a body) and whether they are triggers. A query walks only the trees of the
// layers in its mask, so that a query for bricks never walks connector volumes or anything on a
// layer it does not ask for; one that ignores triggers never walks a trigger volume; trigger pairs
// are searched only from the few colliders that can move, and only in layers they collide with.
enum Category : uint8_t { StaticSolid, StaticTrigger, BodySolid, BodyTrigger, CategoryCount };
inline constexpr int LayerCount = 32;
inline constexpr int TreeCount = CategoryCount * LayerCount;
inline constexpr uint8_t NoTree = 255;
inline constexpr uint8_t TreeOf(Category category, int layer) {
    return static_cast<uint8_t>(category * LayerCount + layer);
}
inline constexpr Category CategoryOf(uint8_t tree) {
    return static_cast<Category>(tree / LayerCount);
}

// A collider's world shape as of its last sync, as its tree keeps it, with the collider: exact
// tests and results read the tree's own array, in the tree's spatial order, and never the
// collider or its record. A box keeps two of its axes (the third is their cross product: the axes
// are a rotation); a sphere keeps its radius in halfExtents.x.
struct LeafShape {
    glm::vec3 center{0.0f};
    glm::vec3 halfExtents{0.0f};
    glm::vec3 axisX{1.0f, 0.0f, 0.0f};
    glm::vec3 axisY{0.0f, 1.0f, 0.0f};
    Collider* collider = nullptr;
    uint32_t slot : 31 = 0;
    uint32_t sphere : 1 = 0;

    static LeafShape Of(const OrientedBox& box, bool sphere, Collider* collider, int32_t slot) {
        LeafShape shape;
        shape.center = box.center;
        shape.halfExtents = box.halfExtents;
        shape.axisX = box.axes[0];
        shape.axisY = box.axes[1];
        shape.collider = collider;
        shape.slot = static_cast<uint32_t>(slot);
        shape.sphere = sphere ? 1u : 0u;
        return shape;
    }
    OrientedBox Box() const {
        return {center, halfExtents, glm::mat3(axisX, axisY, glm::cross(axisX, axisY))};
    }
    Sphere AsSphere() const { return {center, halfExtents.x}; }
    Aabb Bounds() const { return sphere ? BoundsOf(AsSphere()) : BoundsOf(Box()); }
};
static_assert(sizeof(LeafShape) == 64, "one cache line per leaf");

inline bool Overlaps(const LeafShape& a, const LeafShape& b) {
    if (a.sphere && b.sphere) return tessellon::Overlaps(a.AsSphere(), b.AsSphere());
    if (a.sphere) return tessellon::Overlaps(b.Box(), a.AsSphere());
    if (b.sphere) return tessellon::Overlaps(a.Box(), b.AsSphere());
    return tessellon::Overlaps(a.Box(), b.Box());
}
inline bool Overlaps(const OrientedBox& box, const LeafShape& leaf) {
    return leaf.sphere ? tessellon::Overlaps(box, leaf.AsSphere())
                       : tessellon::Overlaps(box, leaf.Box());
}
inline bool Overlaps(const Sphere& sphere, const LeafShape& leaf) {
    return leaf.sphere ? tessellon::Overlaps(sphere, leaf.AsSphere())
                       : tessellon::Overlaps(leaf.Box(), sphere);
}

using ColliderTree = AabbTree<LeafShape>;

// What the world knows of a registered collider besides its shape.
struct ColliderRecord {
    Collider* collider = nullptr;  // null when the slot is free
    uint32_t generation = 0;       // grows every time the slot is freed
    int32_t body = -1;             // body slot, -1 static
    int32_t pairCount = 0;         // trigger pairs it is in
    int32_t bulletStatic = -1;     // slot in the table of statics materialised in Bullet
    // Its leaf in its tree; while it waits to be inserted, PendingLeaf(its index in
    // pendingInserts).
    int32_t leaf = -1;
    uint8_t tree = NoTree;
    bool dirty = false;
    bool trigger = false;  // as of the last sync
    uint8_t layer = 0;     // the object's layer as of the last sync (kept current by events)
    Collider::Kind kind = Collider::Kind::Box;
};
inline constexpr int32_t PendingLeaf(size_t index) {
    return -2 - static_cast<int32_t>(index);
}
inline constexpr size_t PendingIndex(int32_t leaf) {
    return static_cast<size_t>(-2 - leaf);
}

// A leaf waiting to join its tree at the end of the sync (see InsertPending).
struct PendingInsert {
    uint8_t tree = NoTree;  // NoTree once it was taken out again
    LeafShape shape;
};

// A pair of colliders, smaller slot first; generations tell a reused slot apart.
struct PairKey {
    int32_t a = -1;
    int32_t b = -1;
    uint32_t generationA = 0;
    uint32_t generationB = 0;
    friend bool operator<(const PairKey& x, const PairKey& y) {
        if (x.a != y.a) return x.a < y.a;
        if (x.b != y.b) return x.b < y.b;
        if (x.generationA != y.generationA) return x.generationA < y.generationA;
        return x.generationB < y.generationB;
    }
    friend bool operator==(const PairKey&, const PairKey&) = default;
};

struct AttachedCollider {
    int32_t slot;
    bool solid;
    // Pose and size relative to the body when the body's shape was last built.
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 halfExtents{0.0f};
};

struct BodyRecord {
    Rigidbody* rigidbody = nullptr;  // null when the slot is free
    uint32_t generation = 0;
    std::vector<AttachedCollider> colliders;
    std::unique_ptr<btRigidBody> bullet;
    std::unique_ptr<btCollisionShape> shape;  // a compound, or an empty shape without solids
    std::vector<std::unique_ptr<btCollisionShape>> childShapes;
    std::vector<int32_t> childSlots;  // compound child index -> collider slot
    bool hasSolids = false;
    bool shapeDirty = true;
    bool poseDirty = true;
    bool inBulletWorld = false;
    glm::vec3 lastPosition{0.0f};
    glm::vec3 stepVelocity{0.0f};      // linear velocity in the step before the last contact test
    std::vector<int32_t> nearStatics;  // static collider slots it needed when last awake
};

struct BulletStatic {
    int32_t slot = -1;  // collider slot; -1 when free
    int64_t lastNeeded = 0;
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btCollisionShape> shape;
};

}  // namespace physics

struct PhysicsWorld::Impl {
    explicit Impl(Scene& scene, PhysicsWorld& owner);
    ~Impl();

    // --- colliders, trees and queries (physics_world.cpp) ----------------------------------------
    int32_t AllocateSlot(Collider& collider);
    void MarkDirty(int32_t slot);
    void OnTransformChanged(Transform& transform);
    void MarkSubtree(GameObject& root, bool bodyPoses);
    void Sync();
    void SyncCollider(int32_t slot);
    int32_t FindBody(const Collider& collider) const;
    void PlaceInTree(physics::ColliderRecord& record, uint8_t tree,
                     const physics::LeafShape& shape);
    void RemoveFromTree(physics::ColliderRecord& record);
    void InsertPending();
    // The shape a registered collider has in its tree; null when it is in none.
    const physics::LeafShape* ShapeOf(const physics::ColliderRecord& record) const;
    void RemoveCollider(int32_t slot, bool deliverExits);
    template <class Shape>
    int Query(const Shape& shape, std::span<Collider*> results, bool stopAtFirst,
              uint32_t layerMask, QueryTriggers triggers);
    // Visits the leaves touching bounds in the trees of one category on the given layers, until
    // visit returns false.
    template <class Visit>
    bool Traverse(physics::Category category, uint32_t layers, const Aabb& bounds, Visit&& visit);
    bool Ignored(const Collider& a, const Collider& b) const;
    bool LayersCollide(int a, int b) const { return (layerMasks[a & 31] >> (b & 31)) & 1u; }
    bool Alive(int32_t slot, uint32_t generation) const;
    physics::PairKey MakeKey(int32_t x, int32_t y) const;

    // --- bodies and Bullet (physics_dynamics.cpp) ------------------------------------------------
    int32_t AddBody(Rigidbody& rigidbody);
    void RemoveBody(int32_t slot);
    void AttachCollider(int32_t bodySlot, int32_t colliderSlot, bool solid);
    void DetachCollider(int32_t bodySlot, int32_t colliderSlot);
    void CheckChildPose(int32_t bodySlot, int32_t colliderSlot, const physics::LeafShape& shape);
    void RebuildShape(physics::BodyRecord& body);
    void AddToBulletWorld(physics::BodyRecord& body);
    void RemoveFromBulletWorld(physics::BodyRecord& body);
    void PushPose(physics::BodyRecord& body, float step);
    void ApplySettings(physics::BodyRecord& body);
    void MaterializeStatics(float step);
    void ExpireStatics();
    void DropBulletStatic(int32_t staticSlot, bool wakeNeighbours);
    void UpdateBulletStatic(int32_t colliderSlot, const physics::LeafShape& shape);
    void WakeBodiesNear(const btVector3& min, const btVector3& max);
    int32_t ColliderOfContact(const btCollisionObject& object, int childIndex) const;
    void WriteBack();
    void DeliverCollisions();
    bool BulletPairAllowed(const btCollisionObject& a, const btCollisionObject& b) const;
    int ObjectLayer(const btCollisionObject& object) const;
    void RefreshBulletPairs();
    void Step(float step);

    // --- trigger pairs and event delivery (physics_triggers.cpp) ---------------------------------
    void UpdateTriggers();
    void RemovePairsOf(int32_t slot, bool deliverExits);
    void DeliverTrigger(const physics::PairKey& key, int hook);
    template <class F>
    void DeliverToSide(Collider& self, F&& call, const char* hookName);

    Scene& scene;
    PhysicsWorld& owner;
    int transformToken = 0;
    int layerToken = 0;
    bool writingBack = false;
    int64_t steps = 0;
    glm::vec3 gravity{0.0f, -9.8f, 0.0f};
    uint32_t layerMasks[32];
    bool bulletPairsStale = false;

    // By slot; relocating, so that a city growing past a capacity never copies them all at once.
    physics::RelocatingArray<physics::ColliderRecord> records;
    std::vector<int32_t> freeSlots;
    std::vector<int32_t> dirtySlots;
    int colliderCount = 0;
    physics::ColliderTree trees[physics::TreeCount];
    // Per category, the layers whose tree is not empty.
    uint32_t occupied[physics::CategoryCount] = {};
    std::vector<physics::PendingInsert> pendingInserts;

    std::vector<physics::BodyRecord> bodies;
    std::vector<int32_t> freeBodies;
    int bodyCount = 0;

    std::vector<physics::BulletStatic> statics;
    std::vector<int32_t> freeStatics;
    int staticCount = 0;

    // Trigger pairs overlapping after the last step, sorted; enters of this step not yet
    // delivered (an exit of such a pair is not reported).
    std::vector<physics::PairKey> pairs;
    std::vector<physics::PairKey> scratchPairs;
    std::vector<physics::PairKey> pendingEnters;
    std::vector<bool> pendingEnterDelivered;
    // Colliding pairs after the last step, sorted.
    std::vector<physics::PairKey> contacts;

    std::unique_ptr<btDefaultCollisionConfiguration> collisionConfiguration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics;
    // Decides which Bullet broadphase pairs may exist: layers and ignored collider pairs.
    struct LayerFilter final : btOverlapFilterCallback {
        Impl* world = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* proxy0,
                                     btBroadphaseProxy* proxy1) const override;
    };
    LayerFilter filter;
};

namespace physics {

// Calls a hook on every enabled component of an object; an exception ends only that call.
template <class F>
void CallComponents(GameObject& object, F&& call, const char* hookName) {
    // Index loop: a handler may add components.
    for (size_t i = 0; i < object.components().size(); ++i) {
        Component* component = object.components()[i].get();
        if (!component->isActiveAndEnabled()) continue;
        try {
            call(*component);
        } catch (const std::exception& e) {
            Log::Exception(
                e.what(), component->TypeName() + "." + hookName + " on \"" + object.name() + "\"");
        } catch (...) {
            Log::Exception("unknown exception", component->TypeName() + "." + hookName + " on \"" +
                                                    object.name() + "\"");
        }
    }
}

}  // namespace physics

template <class F>
void PhysicsWorld::Impl::DeliverToSide(Collider& self, F&& call, const char* hookName) {
    GameObject& object = self.gameObject();
    // The body is looked up first: a handler may disable the collider.
    Rigidbody* body = self.attachedRigidbody();
    physics::CallComponents(object, call, hookName);
    if (body && body->_slot >= 0 && &body->gameObject() != &object)
        physics::CallComponents(body->gameObject(), call, hookName);
}

template <class Visit>
bool PhysicsWorld::Impl::Traverse(physics::Category category, uint32_t layers, const Aabb& bounds,
                                  Visit&& visit) {
    layers &= occupied[category];
    while (layers) {
        const int layer = std::countr_zero(layers);
        layers &= layers - 1;
        if (!trees[physics::TreeOf(category, layer)].Query(
                bounds, [&](physics::ColliderTree::Id, const physics::LeafShape& leaf) {
                    return visit(leaf);
                }))
            return false;
    }
    return true;
}

}  // namespace tessellon
