#pragma once

// The physics world's state. Private to platform/physics: this header includes Bullet and must
// never be included from a public header.

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/shape_overlap.h"

namespace tessellon {

class Component;
class GameObject;
class Scene;
struct Collision;

namespace physics {

// The four broadphase trees: colliders are split by whether they can move (belong to a body)
// and whether they are triggers, so that a query that ignores triggers never walks the trigger
// volumes and trigger pairs are only searched from the few colliders that can move.
enum Tree : uint8_t { StaticSolid, StaticTrigger, BodySolid, BodyTrigger, TreeCount, NoTree = 255 };

struct ColliderRecord {
    Collider* collider = nullptr;  // null when the slot is free
    uint32_t generation = 0;       // grows every time the slot is freed
    int32_t body = -1;             // body slot, -1 static
    int32_t pairCount = 0;         // trigger pairs it is in
    int32_t bulletStatic = -1;     // slot in the table of statics materialised in Bullet
    btDbvtNode* leaf = nullptr;
    uint8_t tree = NoTree;
    bool dirty = false;
    bool trigger = false;  // as of the last sync
    uint8_t layer = 0;     // the object's layer as of the last sync (kept current by events)
    Collider::Kind kind = Collider::Kind::Box;
    // World shape as of the last sync. A sphere keeps its radius in halfExtents.x.
    OrientedBox box;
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
    void RemoveFromTree(physics::ColliderRecord& record);
    void InsertPending();
    void RebuildTree(physics::Tree tree, const std::vector<int32_t>& added);
    btDbvtVolume LeafVolume(const physics::ColliderRecord& record) const;
    void RemoveCollider(int32_t slot, bool deliverExits);
    template <class Shape>
    int Query(const Shape& shape, std::span<Collider*> results, bool stopAtFirst,
              uint32_t layerMask, QueryTriggers triggers);
    template <class Visit>
    bool Traverse(physics::Tree tree, const Aabb& bounds, Visit&& visit);
    bool RecordOverlaps(const physics::ColliderRecord& a, const physics::ColliderRecord& b) const;
    bool Ignored(const Collider& a, const Collider& b) const;
    bool LayersCollide(int a, int b) const { return (layerMasks[a & 31] >> (b & 31)) & 1u; }
    bool Alive(int32_t slot, uint32_t generation) const;
    physics::PairKey MakeKey(int32_t x, int32_t y) const;

    // --- bodies and Bullet (physics_dynamics.cpp) ------------------------------------------------
    int32_t AddBody(Rigidbody& rigidbody);
    void RemoveBody(int32_t slot);
    void AttachCollider(int32_t bodySlot, int32_t colliderSlot, bool solid);
    void DetachCollider(int32_t bodySlot, int32_t colliderSlot);
    void CheckChildPose(int32_t bodySlot, int32_t colliderSlot);
    void RebuildShape(physics::BodyRecord& body);
    void AddToBulletWorld(physics::BodyRecord& body);
    void RemoveFromBulletWorld(physics::BodyRecord& body);
    void PushPose(physics::BodyRecord& body, float step);
    void ApplySettings(physics::BodyRecord& body);
    void MaterializeStatics(float step);
    void ExpireStatics();
    void DropBulletStatic(int32_t staticSlot, bool wakeNeighbours);
    void UpdateBulletStatic(int32_t colliderSlot);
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

    std::vector<physics::ColliderRecord> records;
    std::vector<int32_t> freeSlots;
    std::vector<int32_t> dirtySlots;
    int colliderCount = 0;
    btDbvt trees[physics::TreeCount];
    std::vector<int32_t> pendingInserts[physics::TreeCount];
    std::vector<const btDbvtNode*> stack;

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
bool PhysicsWorld::Impl::Traverse(physics::Tree tree, const Aabb& bounds, Visit&& visit) {
    const btDbvtNode* root = trees[tree].m_root;
    if (!root) return true;
    const btDbvtVolume volume =
        btDbvtVolume::FromMM(btVector3(bounds.min.x, bounds.min.y, bounds.min.z),
                             btVector3(bounds.max.x, bounds.max.y, bounds.max.z));
    // Queries never nest (handlers run outside them), so one stack serves them all.
    stack.clear();
    stack.push_back(root);
    while (!stack.empty()) {
        const btDbvtNode* node = stack.back();
        stack.pop_back();
        if (!Intersect(node->volume, volume)) continue;
        if (node->isinternal()) {
            stack.push_back(node->childs[0]);
            stack.push_back(node->childs[1]);
        } else if (!visit(node->dataAsInt)) {
            return false;
        }
    }
    return true;
}

}  // namespace tessellon
