#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/internal/physics_world_impl.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace tessellon {

using physics::ColliderRecord;
using physics::NoTree;
using physics::PairKey;
using physics::Tree;

namespace {

btDbvtVolume VolumeOf(const Aabb& bounds) {
    return btDbvtVolume::FromMM(btVector3(bounds.min.x, bounds.min.y, bounds.min.z),
                                btVector3(bounds.max.x, bounds.max.y, bounds.max.z));
}

Aabb BoundsOfRecord(const ColliderRecord& record) {
    if (record.kind == Collider::Kind::Sphere)
        return BoundsOf(Sphere{record.box.center, record.box.halfExtents.x});
    return BoundsOf(record.box);
}

Sphere SphereOf(const ColliderRecord& record) {
    return {record.box.center, record.box.halfExtents.x};
}

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x + v.y + v.z);
}

// How far a moving collider's tree volume reaches beyond its shape, so that small moves do not
// touch the tree.
constexpr float BodyTreeMargin = 0.02f;

}  // namespace

// ---- construction ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : _impl(std::make_unique<Impl>(scene, *this)) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Scene& scene) {
    if (PhysicsWorld* world = scene.GetSystem<PhysicsWorld>()) return *world;
    return scene.AddSystem<PhysicsWorld>(scene);
}

PhysicsWorld::Impl::Impl(Scene& sceneRef, PhysicsWorld& ownerRef)
    : scene(sceneRef), owner(ownerRef) {
    std::fill(std::begin(layerMasks), std::end(layerMasks), AllLayers);
    collisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(collisionConfiguration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics = std::make_unique<btDiscreteDynamicsWorld>(
        dispatcher.get(), broadphase.get(), solver.get(), collisionConfiguration.get());
    dynamics->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    filter.world = this;
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    transformToken = scene.transformChanged.Subscribe(
        [this](Transform& transform) { OnTransformChanged(transform); });
    // Queries filter on a copy of the layer in the collider table, so the layer of a hit is
    // read without touching its object; a layer change refreshes the copy.
    layerToken = scene.layerChanged.Subscribe([this](GameObject& object) {
        for (const auto& component : object.components()) {
            if (auto* collider = dynamic_cast<Collider*>(component.get())) {
                if (collider->_slot >= 0 && collider->_world == &owner) MarkDirty(collider->_slot);
            }
        }
    });
}

PhysicsWorld::Impl::~Impl() {
    scene.transformChanged.Unsubscribe(transformToken);
    scene.layerChanged.Unsubscribe(layerToken);
    // Components that outlive the world (scene teardown) must not call back into it.
    for (auto& record : records) {
        if (record.collider) {
            record.collider->_world = nullptr;
            record.collider->_slot = -1;
        }
    }
    for (auto& body : bodies) {
        if (!body.rigidbody) continue;
        RemoveFromBulletWorld(body);
        body.rigidbody->_world = nullptr;
        body.rigidbody->_slot = -1;
    }
    for (auto& entry : statics) {
        if (entry.object) dynamics->removeCollisionObject(entry.object.get());
    }
}

// ---- settings ----------------------------------------------------------------------------------

void PhysicsWorld::SetGravity(const glm::vec3& gravity) {
    if (!Finite(gravity)) {
        Log::Error("PhysicsWorld::SetGravity: gravity must be finite");
        return;
    }
    _impl->gravity = gravity;
    _impl->dynamics->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    for (auto& body : _impl->bodies) {
        if (body.bullet && body.rigidbody && !body.rigidbody->isKinematic())
            body.bullet->activate(true);
    }
}

glm::vec3 PhysicsWorld::gravity() const {
    return _impl->gravity;
}

void PhysicsWorld::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
        Log::Error("PhysicsWorld::IgnoreLayerCollision: layers are 0 to 31");
        return;
    }
    auto set = [&](int a, int b) {
        if (ignore)
            _impl->layerMasks[a] &= ~(1u << b);
        else
            _impl->layerMasks[a] |= 1u << b;
    };
    set(layer1, layer2);
    set(layer2, layer1);
    _impl->bulletPairsStale = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layer1, int layer2) const {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
    return !_impl->LayersCollide(layer1, layer2);
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    auto unlink = [](Collider& from, const Collider& to) {
        std::erase_if(from._ignored,
                      [&](const Handle<Collider>& h) { return !h || h.Get() == &to; });
    };
    unlink(a, b);
    unlink(b, a);
    if (ignore) {
        a._ignored.emplace_back(&b);
        b._ignored.emplace_back(&a);
    }
    _impl->bulletPairsStale = true;
}

bool PhysicsWorld::GetIgnoreCollision(const Collider& a, const Collider& b) const {
    return _impl->Ignored(a, b);
}

bool PhysicsWorld::Impl::Ignored(const Collider& a, const Collider& b) const {
    const Collider& shorter = a._ignored.size() <= b._ignored.size() ? a : b;
    const Collider& other = &shorter == &a ? b : a;
    for (const auto& handle : shorter._ignored) {
        if (handle.Get() == &other) return true;
    }
    return false;
}

PhysicsWorld::Stats PhysicsWorld::stats() const {
    Stats s;
    s.colliders = _impl->colliderCount;
    s.bodies = _impl->bodyCount;
    s.bulletStatics = _impl->staticCount;
    s.triggerPairs = static_cast<int>(_impl->pairs.size());
    s.steps = _impl->steps;
    return s;
}

// ---- scene hooks -------------------------------------------------------------------------------

void PhysicsWorld::FixedStep(Scene& /*scene*/, float step) {
    _impl->Step(step);
}

void PhysicsWorld::SceneCleared(Scene& /*scene*/) {
    // Every object is gone; whatever is left describes nothing.
    _impl->Sync();
    _impl->pairs.clear();
    _impl->contacts.clear();
}

// ---- colliders ---------------------------------------------------------------------------------

void PhysicsWorld::AddCollider(Collider& collider) {
    if (collider._slot >= 0) return;
    collider._world = this;
    collider._slot = _impl->AllocateSlot(collider);
}

void PhysicsWorld::RemoveCollider(Collider& collider, bool deliverExits) {
    if (collider._slot < 0 || collider._world != this) return;
    _impl->RemoveCollider(collider._slot, deliverExits);
}

void PhysicsWorld::ColliderChanged(Collider& collider) {
    if (collider._slot >= 0 && collider._world == this) _impl->MarkDirty(collider._slot);
}

Rigidbody* PhysicsWorld::AttachedBody(const Collider& collider) {
    if (collider._slot < 0 || collider._world != this) return nullptr;
    _impl->SyncCollider(collider._slot);
    _impl->InsertPending();
    const int32_t body = _impl->records[collider._slot].body;
    return body >= 0 ? _impl->bodies[body].rigidbody : nullptr;
}

int32_t PhysicsWorld::Impl::AllocateSlot(Collider& collider) {
    int32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = static_cast<int32_t>(records.size());
        records.emplace_back();
    }
    ColliderRecord& record = records[slot];
    record.collider = &collider;
    record.kind = collider.kind();
    record.body = -1;
    record.pairCount = 0;
    record.bulletStatic = -1;
    record.leaf = nullptr;
    record.tree = NoTree;
    record.dirty = false;
    ++colliderCount;
    MarkDirty(slot);
    return slot;
}

void PhysicsWorld::Impl::MarkDirty(int32_t slot) {
    ColliderRecord& record = records[slot];
    if (record.dirty) return;
    record.dirty = true;
    dirtySlots.push_back(slot);
}

void PhysicsWorld::Impl::OnTransformChanged(Transform& transform) {
    MarkSubtree(transform.gameObject(), !writingBack);
}

void PhysicsWorld::Impl::MarkSubtree(GameObject& root, bool bodyPoses) {
    // Inactive objects hold no registered colliders or bodies.
    root.VisitSubtree(false, [&](GameObject& go) {
        for (const auto& component : go.components()) {
            if (auto* collider = dynamic_cast<Collider*>(component.get())) {
                if (collider->_slot >= 0 && collider->_world == &owner) MarkDirty(collider->_slot);
            } else if (bodyPoses) {
                if (auto* rigidbody = dynamic_cast<Rigidbody*>(component.get())) {
                    if (rigidbody->_slot >= 0 && rigidbody->_world == &owner)
                        bodies[rigidbody->_slot].poseDirty = true;
                }
            }
        }
        return true;
    });
}

int32_t PhysicsWorld::Impl::FindBody(const Collider& collider) const {
    for (const Transform* t = &collider.transform(); t; t = t->parent()) {
        for (const auto& component : t->gameObject().components()) {
            if (auto* rigidbody = dynamic_cast<Rigidbody*>(component.get())) {
                if (rigidbody->_slot >= 0 && rigidbody->_world == &owner) return rigidbody->_slot;
            }
        }
    }
    return -1;
}

void PhysicsWorld::Impl::Sync() {
    // Index loop: syncing never adds slots, but keep it robust to that.
    for (size_t i = 0; i < dirtySlots.size(); ++i) SyncCollider(dirtySlots[i]);
    dirtySlots.clear();
    InsertPending();
}

void PhysicsWorld::Impl::SyncCollider(int32_t slot) {
    ColliderRecord& record = records[slot];
    if (!record.dirty || !record.collider) return;
    record.dirty = false;
    Collider& collider = *record.collider;
    record.layer = static_cast<uint8_t>(collider.gameObject().layer() & 31);

    // World shape.
    if (record.kind == Collider::Kind::Box) {
        record.box = static_cast<BoxCollider&>(collider).WorldBox();
    } else {
        const Sphere sphere = static_cast<SphereCollider&>(collider).WorldSphere();
        record.box.center = sphere.center;
        record.box.halfExtents = glm::vec3(sphere.radius);
        record.box.axes = glm::mat3(1.0f);
    }
    const bool valid = Finite(record.box.center) && Finite(record.box.halfExtents) &&
                       Finite(record.box.axes[0] + record.box.axes[1] + record.box.axes[2]);

    // Membership.
    const int32_t body = FindBody(collider);
    const bool trigger = collider.isTrigger();
    if (record.body != body || record.trigger != trigger) {
        if (record.body >= 0) DetachCollider(record.body, slot);
        record.body = body;
        record.trigger = trigger;
        if (body >= 0) AttachCollider(body, slot, !trigger);
    } else if (body >= 0 && !trigger) {
        CheckChildPose(body, slot);
    }
    if (record.bulletStatic >= 0) {
        // Still a static solid: Bullet's copy follows in place, so resting contacts persist.
        if (body < 0 && !trigger && valid)
            UpdateBulletStatic(slot);
        else
            DropBulletStatic(record.bulletStatic, true);
    }

    // Tree.
    const uint8_t tree = body >= 0 ? (trigger ? physics::BodyTrigger : physics::BodySolid)
                                   : (trigger ? physics::StaticTrigger : physics::StaticSolid);
    if (!valid) {
        // A collider under a transform that has degenerated (NaN scale) finds and is found by
        // nothing until it is sane again.
        RemoveFromTree(record);
        return;
    }
    if (record.tree != tree) RemoveFromTree(record);
    btDbvtVolume volume = VolumeOf(BoundsOfRecord(record));
    if (!record.leaf) {
        // Inserted with the others of this sync (see InsertPending).
        if (record.tree != tree) {
            record.tree = tree;
            pendingInserts[tree].push_back(slot);
        }
    } else if (body >= 0) {
        // Fat volumes: a moving collider touches the tree only when it leaves its margin.
        if (!record.leaf->volume.Contain(volume)) {
            trees[tree].update(record.leaf, volume, BodyTreeMargin);
            record.leaf->dataAsInt = slot;
        }
    } else {
        trees[tree].update(record.leaf, volume);
        record.leaf->dataAsInt = slot;
    }
}

void PhysicsWorld::Impl::RemoveFromTree(ColliderRecord& record) {
    // A record still waiting for its leaf is skipped by InsertPending once its tree is cleared.
    if (record.leaf) trees[record.tree].remove(record.leaf);
    record.leaf = nullptr;
    record.tree = NoTree;
}

void PhysicsWorld::Impl::InsertPending() {
    for (int t = 0; t < physics::TreeCount; ++t) {
        std::vector<int32_t>& pending = pendingInserts[t];
        if (pending.empty()) continue;
        std::erase_if(pending, [&](int32_t slot) {
            const ColliderRecord& record = records[slot];
            return !record.collider || record.leaf || record.tree != t;
        });
        // A batch as large as a quarter of the tree (a room's bricks arriving) rebuilds the
        // tree at once; one leaf at a time would cost a descent each and, in the spatial order
        // bricks arrive in, grow long chains.
        if (pending.size() > 256 && pending.size() * 4 > static_cast<size_t>(trees[t].m_leaves)) {
            RebuildTree(static_cast<Tree>(t), pending);
        } else {
            for (int32_t slot : pending) {
                ColliderRecord& record = records[slot];
                record.leaf = trees[t].insert(LeafVolume(record), nullptr);
                record.leaf->dataAsInt = slot;
            }
        }
        pending.clear();
    }
}

btDbvtVolume PhysicsWorld::Impl::LeafVolume(const ColliderRecord& record) const {
    btDbvtVolume volume = VolumeOf(BoundsOfRecord(record));
    if (record.body >= 0) volume.Expand(btVector3(BodyTreeMargin, BodyTreeMargin, BodyTreeMargin));
    return volume;
}

void PhysicsWorld::Impl::RebuildTree(Tree t, const std::vector<int32_t>& added) {
    btDbvt& tree = trees[t];
    std::vector<int32_t> slots;
    slots.reserve(static_cast<size_t>(tree.m_leaves) + added.size());
    if (tree.m_root) {
        btAlignedObjectArray<const btDbvtNode*> leaves;
        btDbvt::extractLeaves(tree.m_root, leaves);
        for (int i = 0; i < leaves.size(); ++i) slots.push_back(leaves[i]->dataAsInt);
    }
    tree.clear();
    slots.insert(slots.end(), added.begin(), added.end());
    struct Item {
        int32_t slot;
        btDbvtVolume volume;
        btVector3 centre;
    };
    std::vector<Item> items(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        items[i].slot = slots[i];
        items[i].volume = LeafVolume(records[slots[i]]);
        items[i].centre = items[i].volume.Center();
    }
    // Nodes come from Bullet's aligned allocator, as btDbvt's own do, so that the tree frees
    // them as usual when leaves are removed or the tree is cleared.
    auto newNode = [](btDbvtNode* parent) {
        auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
        node->parent = parent;
        node->childs[0] = nullptr;
        node->childs[1] = nullptr;
        return node;
    };
    // Top-down: split at the median of the centres along the longest axis of their spread.
    auto build = [&](auto&& self, size_t begin, size_t end, btDbvtNode* parent) -> btDbvtNode* {
        btDbvtNode* node = newNode(parent);
        if (end - begin == 1) {
            node->volume = items[begin].volume;
            node->dataAsInt = items[begin].slot;
            records[items[begin].slot].leaf = node;
            return node;
        }
        btVector3 low = items[begin].centre;
        btVector3 high = low;
        for (size_t i = begin + 1; i < end; ++i) {
            low.setMin(items[i].centre);
            high.setMax(items[i].centre);
        }
        const int axis = (high - low).maxAxis();
        const size_t middle = begin + (end - begin) / 2;
        std::nth_element(
            items.begin() + static_cast<std::ptrdiff_t>(begin),
            items.begin() + static_cast<std::ptrdiff_t>(middle),
            items.begin() + static_cast<std::ptrdiff_t>(end),
            [axis](const Item& x, const Item& y) { return x.centre[axis] < y.centre[axis]; });
        btDbvtNode* left = self(self, begin, middle, node);
        btDbvtNode* right = self(self, middle, end, node);
        node->childs[0] = left;
        node->childs[1] = right;
        Merge(left->volume, right->volume, node->volume);
        return node;
    };
    if (!items.empty()) {
        tree.m_root = build(build, 0, items.size(), nullptr);
        tree.m_leaves = static_cast<int>(items.size());
    }
}

void PhysicsWorld::Impl::RemoveCollider(int32_t slot, bool deliverExits) {
    ColliderRecord& record = records[slot];
    Collider* collider = record.collider;
    if (!collider) return;
    // Pairs first: their exits still see the collider where it was.
    RemovePairsOf(slot, deliverExits);
    ColliderRecord& current = records[slot];   // handlers may have grown the table
    if (current.collider != collider) return;  // removed again inside a handler
    std::erase_if(contacts, [&](const PairKey& key) { return key.a == slot || key.b == slot; });
    RemoveFromTree(current);
    if (current.body >= 0) DetachCollider(current.body, slot);
    if (current.bulletStatic >= 0) DropBulletStatic(current.bulletStatic, true);
    current.collider = nullptr;
    current.body = -1;
    current.dirty = false;
    ++current.generation;
    freeSlots.push_back(slot);
    --colliderCount;
    collider->_slot = -1;
}

bool PhysicsWorld::Impl::Alive(int32_t slot, uint32_t generation) const {
    return slot >= 0 && slot < static_cast<int32_t>(records.size()) && records[slot].collider &&
           records[slot].generation == generation;
}

PairKey PhysicsWorld::Impl::MakeKey(int32_t x, int32_t y) const {
    if (y < x) std::swap(x, y);
    return {x, y, records[x].generation, records[y].generation};
}

// ---- queries -----------------------------------------------------------------------------------

bool PhysicsWorld::Impl::RecordOverlaps(const ColliderRecord& a, const ColliderRecord& b) const {
    const bool aSphere = a.kind == Collider::Kind::Sphere;
    const bool bSphere = b.kind == Collider::Kind::Sphere;
    if (aSphere && bSphere) return Overlaps(SphereOf(a), SphereOf(b));
    if (aSphere) return Overlaps(b.box, SphereOf(a));
    if (bSphere) return Overlaps(a.box, SphereOf(b));
    return Overlaps(a.box, b.box);
}

namespace {
bool ShapeOverlaps(const OrientedBox& box, const ColliderRecord& record) {
    if (record.kind == Collider::Kind::Sphere) return Overlaps(box, SphereOf(record));
    return Overlaps(box, record.box);
}
bool ShapeOverlaps(const Sphere& sphere, const ColliderRecord& record) {
    if (record.kind == Collider::Kind::Sphere) return Overlaps(sphere, SphereOf(record));
    return Overlaps(record.box, sphere);
}
}  // namespace

template <class Shape>
int PhysicsWorld::Impl::Query(const Shape& shape, std::span<Collider*> results, bool stopAtFirst,
                              uint32_t layerMask, QueryTriggers triggers) {
    Sync();
    const Aabb bounds = BoundsOf(shape);
    if (!Finite(bounds.min) || !Finite(bounds.max)) return 0;
    int count = 0;
    const int capacity = stopAtFirst ? 1 : static_cast<int>(results.size());
    if (capacity <= 0) return 0;
    const Tree order[] = {physics::StaticSolid, physics::BodySolid, physics::StaticTrigger,
                          physics::BodyTrigger};
    const int treeCount = triggers == QueryTriggers::Ignore ? 2 : 4;
    for (int t = 0; t < treeCount && count < capacity; ++t) {
        Traverse(order[t], bounds, [&](int32_t slot) {
            const ColliderRecord& record = records[slot];
            if (!((layerMask >> record.layer) & 1u)) return true;
            if (!ShapeOverlaps(shape, record)) return true;
            if (!stopAtFirst) results[count] = record.collider;
            ++count;
            return count < capacity;
        });
    }
    return count;
}

int PhysicsWorld::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                             const glm::quat& rotation, std::span<Collider*> results,
                             uint32_t layerMask, QueryTriggers triggers) {
    if (!(halfExtents.x >= 0 && halfExtents.y >= 0 && halfExtents.z >= 0)) return 0;
    const OrientedBox box{center, halfExtents, glm::mat3_cast(glm::normalize(rotation))};
    return _impl->Query(box, results, false, layerMask, triggers);
}

int PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, std::span<Collider*> results,
                                uint32_t layerMask, QueryTriggers triggers) {
    if (!(radius >= 0)) return 0;
    return _impl->Query(Sphere{center, radius}, results, false, layerMask, triggers);
}

bool PhysicsWorld::CheckBox(const glm::vec3& center, const glm::vec3& halfExtents,
                            const glm::quat& rotation, uint32_t layerMask, QueryTriggers triggers) {
    if (!(halfExtents.x >= 0 && halfExtents.y >= 0 && halfExtents.z >= 0)) return false;
    const OrientedBox box{center, halfExtents, glm::mat3_cast(glm::normalize(rotation))};
    return _impl->Query(box, {}, true, layerMask, triggers) > 0;
}

bool PhysicsWorld::CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask,
                               QueryTriggers triggers) {
    if (!(radius >= 0)) return false;
    return _impl->Query(Sphere{center, radius}, {}, true, layerMask, triggers) > 0;
}

}  // namespace tessellon
