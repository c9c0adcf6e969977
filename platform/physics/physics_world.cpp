/*
 * Keeps one slot per registered collider in a record table and mirrors the records into trees,
 * split by category and layer, that the overlap queries walk. A change to a transform, a layer or
 * a collider only queues its slot; Sync later works out the world shape, the owning body and the
 * tree of each queued slot, then inserts the new leaves in batches. Queries run Sync first, so
 * they see changes made earlier in the same frame. Slots are reused, and a generation raised on
 * removal tells an old pair key from the next collider in that slot. Bullet's world sits beside
 * the trees and takes its gravity and pair filter from here.
 */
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

using physics::Category;
using physics::ColliderRecord;
using physics::LeafShape;
using physics::NoTree;
using physics::PairKey;

namespace {

// A NaN or infinite component makes the sum non-finite, so one test covers all three. Finite
// components whose sum overflows float, such as two of 3e38, are refused as well.
bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x + v.y + v.z);
}

// How far a moving collider's tree volume reaches beyond its shape, so that small moves do not
// touch the tree.
constexpr float BodyTreeMargin = 0.02f;

}  // namespace

// ---- construction ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : _impl(std::make_unique<Impl>(scene, *this)) {}

// Defined here because unique_ptr can only delete Impl where it is a complete type.
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Scene& scene) {
    if (PhysicsWorld* world = scene.GetSystem<PhysicsWorld>()) return *world;
    return scene.AddSystem<PhysicsWorld>(scene);
}

PhysicsWorld::Impl::Impl(Scene& sceneRef, PhysicsWorld& ownerRef)
    : scene(sceneRef), owner(ownerRef) {
    // Every layer starts out colliding with every other; IgnoreLayerCollision clears bits from
    // these masks.
    std::fill(std::begin(layerMasks), std::end(layerMasks), AllLayers);
    // Bullet links these parts by raw pointer and does not own them, so each is built before the
    // one that takes it, and all must stay alive as long as the dynamics world.
    collisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(collisionConfiguration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics = std::make_unique<btDiscreteDynamicsWorld>(
        dispatcher.get(), broadphase.get(), solver.get(), collisionConfiguration.get());
    dynamics->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    filter.world = this;
    // Bullet asks this callback when a new overlapping pair is about to enter its cache. Pairs
    // already in the cache are not asked about again, which is why a change of the ignore rules
    // also sets bulletPairsStale.
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // The lambda captures this, so the token is kept for the destructor to unsubscribe with.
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

// Unsubscribes before anything else, since both callbacks use the tables taken down here. Members
// are destroyed only after this body ends, so the dynamics world still exists while bodies and
// statics are taken out of it.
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
    // A NaN or infinite gravity would spread into the velocity and position of the bodies it acts
    // on, so the old value stays.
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
    // The masks have 32 bits, and shifting by 32 or more is undefined, so other layers are refused
    // before any mask is touched.
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
        Log::Error("PhysicsWorld::IgnoreLayerCollision: layers are 0 to 31");
        return;
    }
    // The table is kept symmetric by setting both directions. Ignoring layers 3 and 5 clears bit 5
    // in the mask of 3 and bit 3 in the mask of 5.
    auto set = [&](int a, int b) {
        if (ignore)
            _impl->layerMasks[a] &= ~(1u << b);
        else
            _impl->layerMasks[a] |= 1u << b;
    };
    set(layer1, layer2);
    set(layer2, layer1);
    // Pairs that Bullet already holds were accepted under the old masks; the flag records that
    // they may no longer match.
    _impl->bulletPairsStale = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layer1, int layer2) const {
    // An out-of-range layer reads as not ignored, in line with the setter, which never stores one.
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
    return !_impl->LayersCollide(layer1, layer2);
}

// Both colliders hold a handle to the other, an invariant that Ignored relies on. Old links are
// removed first in either case, so repeated calls add no duplicates and ignore = false needs
// nothing more than that removal.
void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    auto unlink = [](Collider& from, const Collider& to) {
        if (!from._ignored) return;
        // Handles whose collider no longer exists are dropped in the same pass, which keeps the
        // list from growing with dead entries.
        std::erase_if(*from._ignored,
                      [&](const Handle<Collider>& h) { return !h || h.Get() == &to; });
    };
    unlink(a, b);
    unlink(b, a);
    if (ignore) {
        a.IgnoredForEdit().emplace_back(&b);
        b.IgnoredForEdit().emplace_back(&a);
    }
    _impl->bulletPairsStale = true;
}

bool PhysicsWorld::GetIgnoreCollision(const Collider& a, const Collider& b) const {
    return _impl->Ignored(a, b);
}

// Since links are stored on both sides, an empty list on either one settles the answer, and
// searching one list is enough. With 50 entries on one side and 1 on the other, a single handle is
// compared.
bool PhysicsWorld::Impl::Ignored(const Collider& a, const Collider& b) const {
    if (!a.IgnoresAny() || !b.IgnoresAny()) return false;
    const Collider& shorter = a._ignored->size() <= b._ignored->size() ? a : b;
    const Collider& other = &shorter == &a ? b : a;
    for (const auto& handle : *shorter._ignored) {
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
    // Pairs are dropped directly, without exit events, as no object is left to receive them.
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
    // A collider that is not registered, or is registered with another world, is left alone; its
    // slot number would mean a different record here.
    if (collider._slot < 0 || collider._world != this) return;
    _impl->RemoveCollider(collider._slot, deliverExits);
}

void PhysicsWorld::ColliderChanged(Collider& collider) {
    if (collider._slot >= 0 && collider._world == this) _impl->MarkDirty(collider._slot);
}

// Brings just this collider up to date instead of running a full Sync. Its slot stays in
// dirtySlots, but with the flag cleared the next Sync passes over it.
Rigidbody* PhysicsWorld::AttachedBody(const Collider& collider) {
    if (collider._slot < 0 || collider._world != this) return nullptr;
    _impl->SyncCollider(collider._slot);
    // SyncCollider may have queued a new leaf, and this puts it into its tree right away.
    _impl->InsertPending();
    const int32_t body = _impl->records[collider._slot].body;
    return body >= 0 ? _impl->bodies[body].rigidbody : nullptr;
}

// Takes a free slot if there is one, otherwise grows the table, which can move the records and
// invalidate references to them. The generation is deliberately not reset with the other fields:
// it must keep differing from the one in keys made for the slot's former collider.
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
    record.leaf = -1;
    record.tree = NoTree;
    // Must be cleared before MarkDirty, which returns early on a set flag and would then never
    // queue the new collider.
    record.dirty = false;
    ++colliderCount;
    MarkDirty(slot);
    return slot;
}

// Only queues the slot; no shape is computed here. The flag keeps a slot from being queued again
// while it waits, so ten moves before a query cost one sync.
void PhysicsWorld::Impl::MarkDirty(int32_t slot) {
    ColliderRecord& record = records[slot];
    if (record.dirty) return;
    record.dirty = true;
    dirtySlots.push_back(slot);
}

// While writingBack is set, colliders are still marked but bodies are not, so poses written by the
// simulation are not mistaken for moves made by game code.
void PhysicsWorld::Impl::OnTransformChanged(Transform& transform) {
    MarkSubtree(transform.gameObject(), !writingBack);
}

// Covers the whole subtree because the world pose of a child follows from its ancestors. With
// bodyPoses false, rigid bodies in it are left unmarked.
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

// Walks from the collider's own object towards the root, and the nearest registered body wins. A
// body that is not registered is passed over, so the collider falls to the next one above; -1
// means it is static.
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

// Insertion waits until all queued slots are synced, so that leaves bound for the same tree arrive
// together and InsertPending can choose a bulk rebuild.
void PhysicsWorld::Impl::Sync() {
    // Index loop: syncing never adds slots, but keep it robust to that.
    for (size_t i = 0; i < dirtySlots.size(); ++i) SyncCollider(dirtySlots[i]);
    dirtySlots.clear();
    InsertPending();
}

// Updates one record in a fixed order: shape, body membership, Bullet's static copy, then tree.
// Slots whose collider was removed after queueing, or that were already synced, return at once.
void PhysicsWorld::Impl::SyncCollider(int32_t slot) {
    ColliderRecord& record = records[slot];
    if (!record.dirty || !record.collider) return;
    record.dirty = false;
    Collider& collider = *record.collider;
    // The mask keeps the layer usable as a bit index from 0 to 31; a layer of 33 would be filed
    // under 1.
    record.layer = static_cast<uint8_t>(collider.gameObject().layer() & 31);

    // World shape.
    OrientedBox box;
    if (record.kind == Collider::Kind::Box) {
        box = static_cast<BoxCollider&>(collider).WorldBox();
    } else {
        // A sphere travels as an axis-aligned cube plus a flag given to LeafShape::Of. A radius of
        // 2 becomes half extents of (2, 2, 2).
        const Sphere sphere = static_cast<SphereCollider&>(collider).WorldSphere();
        box.center = sphere.center;
        box.halfExtents = glm::vec3(sphere.radius);
        box.axes = glm::mat3(1.0f);
    }
    const bool valid = Finite(box.center) && Finite(box.halfExtents) &&
                       Finite(box.axes[0] + box.axes[1] + box.axes[2]);
    const LeafShape shape =
        LeafShape::Of(box, record.kind == Collider::Kind::Sphere, &collider, slot);

    // Membership.
    const int32_t body = FindBody(collider);
    const bool trigger = collider.isTrigger();
    // Read before the tree step below changes record.tree; comparing it with valid shows whether
    // the collider leaves or rejoins its tree.
    const bool wasInTree = record.tree != NoTree;
    // A flipped trigger flag takes this path even when the body is the same, because
    // AttachCollider is told whether the collider is solid. The detach runs while the record still
    // holds the old body and flag.
    if (record.body != body || record.trigger != trigger) {
        if (record.body >= 0) DetachCollider(record.body, slot);
        record.body = body;
        record.trigger = trigger;
        if (body >= 0) AttachCollider(body, slot, !trigger);
    } else if (body >= 0 && !trigger && valid) {
        // The body is the same, but the collider may have moved or changed size relative to it.
        CheckChildPose(body, slot, shape);
    }
    if (record.bulletStatic >= 0) {
        // Still a static solid: Bullet's copy follows in place, so resting contacts persist.
        if (body < 0 && !trigger && valid)
            UpdateBulletStatic(slot, shape);
        else
            DropBulletStatic(record.bulletStatic, true);
    }
    // A solid that leaves its tree (or comes back) leaves its body's shape (or joins it).
    if (body >= 0 && !trigger && wasInTree != valid) bodies[body].shapeDirty = true;

    // Tree.
    if (!valid) {
        // A collider under a transform that has degenerated (NaN scale) finds and is found by
        // nothing until it is sane again.
        RemoveFromTree(record);
        return;
    }
    // Category and layer together pick the tree, so a new body, a trigger flip or a layer change
    // moves the leaf to another tree.
    const Category category = body >= 0 ? (trigger ? physics::BodyTrigger : physics::BodySolid)
                                        : (trigger ? physics::StaticTrigger : physics::StaticSolid);
    PlaceInTree(record, physics::TreeOf(category, record.layer), shape);
}

// Handles three states. A record bound for another tree is queued for insertion, one still waiting
// has its queued shape replaced, and one with a live leaf is moved only if its box requires it.
void PhysicsWorld::Impl::PlaceInTree(ColliderRecord& record, uint8_t tree, const LeafShape& shape) {
    if (record.tree != tree) RemoveFromTree(record);
    if (record.tree != tree) {
        // Inserted with the others of this sync (see InsertPending).
        record.tree = tree;
        // The leaf field doubles as an index into pendingInserts: values below -1 encode a waiting
        // entry, -1 means no leaf, and 0 or more is a real tree id. The index is taken before
        // push_back, so it is the position the entry is about to get.
        record.leaf = physics::PendingLeaf(pendingInserts.size());
        pendingInserts.push_back({tree, shape});
        return;
    }
    if (record.leaf < -1) {
        pendingInserts[physics::PendingIndex(record.leaf)].shape = shape;
        return;
    }
    physics::ColliderTree& leaves = trees[tree];
    const Aabb bounds = shape.Bounds();
    if (record.body >= 0) {
        // Fat boxes: a moving collider touches the tree only when it leaves its margin.
        if (!physics::Contains(leaves.bounds(record.leaf), bounds)) {
            // A box from 0 to 1 on an axis is stored as -0.02 to 1.02. A shift of 0.01 stays
            // inside and leaves the tree alone, while a shift of 0.03 reaches 1.03 and moves the
            // leaf.
            leaves.Move(record.leaf, {bounds.min - glm::vec3(BodyTreeMargin),
                                      bounds.max + glm::vec3(BodyTreeMargin)});
        }
    } else if (!physics::SameBox(leaves.bounds(record.leaf), bounds)) {
        leaves.Move(record.leaf, bounds);
    }
    // The exact shape is refreshed even when the stored box stays, because queries test this shape
    // after the box lets them through.
    leaves.leaf(record.leaf) = shape;
}

void PhysicsWorld::Impl::RemoveFromTree(ColliderRecord& record) {
    if (record.leaf >= 0) {
        physics::ColliderTree& leaves = trees[record.tree];
        leaves.Remove(record.leaf);
        // An occupied bit stands for a tree that has leaves, so it is cleared with the last one;
        // InsertPending sets it again.
        if (leaves.empty()) {
            occupied[physics::CategoryOf(record.tree)] &=
                ~(1u << (record.tree % physics::LayerCount));
        }
    } else if (record.leaf < -1) {
        // The waiting entry is only marked, not erased, since erasing would shift the entries
        // behind it and break the indices other records hold.
        pendingInserts[physics::PendingIndex(record.leaf)].tree = NoTree;
    }
    record.leaf = -1;
    record.tree = NoTree;
}

// Returns a pointer into the tree, not a copy. A collider still waiting for insertion has no leaf
// yet and gives null, just like one outside the trees.
const LeafShape* PhysicsWorld::Impl::ShapeOf(const ColliderRecord& record) const {
    if (record.tree == NoTree || record.leaf < 0) return nullptr;
    return &trees[record.tree].leaf(record.leaf);
}

void PhysicsWorld::Impl::InsertPending() {
    if (pendingInserts.empty()) return;
    // By tree (counting), in the order they came; those taken out again (NoTree) last.
    size_t starts[256 + 1] = {};
    for (const physics::PendingInsert& pending : pendingInserts) ++starts[pending.tree + 1];
    for (int t = 0; t < 256; ++t) starts[t + 1] += starts[t];
    std::vector<uint32_t> order(pendingInserts.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[starts[pendingInserts[i].tree]++] = i;
    for (size_t begin = 0; begin < order.size();) {
        const uint8_t tree = pendingInserts[order[begin]].tree;
        size_t end = begin;
        while (end < order.size() && pendingInserts[order[end]].tree == tree) ++end;
        if (tree == NoTree) break;  // taken out again; NoTree sorts last
        physics::ColliderTree& leaves = trees[tree];
        // Colliders on bodies get the same margin that PlaceInTree uses when it moves them; static
        // ones keep exact boxes, as PlaceInTree compares those for equality.
        const bool fat = physics::CategoryOf(tree) == physics::BodySolid ||
                         physics::CategoryOf(tree) == physics::BodyTrigger;
        const glm::vec3 margin(fat ? BodyTreeMargin : 0.0f);
        const size_t count = end - begin;
        // A batch as large as a quarter of the tree (a room's bricks arriving) rebuilds the
        // tree at once: one leaf at a time would cost a descent and its rotations each, and
        // would not leave the leaves in spatial order.
        if (count > 256 && count * 4 > static_cast<size_t>(leaves.size())) {
            std::vector<physics::ColliderTree::Item> batch;
            batch.reserve(count);
            for (size_t i = begin; i < end; ++i) {
                const LeafShape& shape = pendingInserts[order[i]].shape;
                const Aabb bounds = shape.Bounds();
                batch.push_back({{bounds.min - margin, bounds.max + margin}, shape});
            }
            leaves.InsertMany(std::move(batch),
                              [&](const LeafShape& shape, physics::ColliderTree::Id id) {
                                  // The slot carried in the shape leads back to the record, whose
                                  // waiting code is replaced by the real leaf id.
                                  records[shape.slot].leaf = id;
                              });
        } else {
            for (size_t i = begin; i < end; ++i) {
                const LeafShape& shape = pendingInserts[order[i]].shape;
                const Aabb bounds = shape.Bounds();
                records[shape.slot].leaf =
                    leaves.Insert({bounds.min - margin, bounds.max + margin}, shape);
            }
        }
        occupied[physics::CategoryOf(tree)] |= 1u << (tree % physics::LayerCount);
        begin = end;
    }
    // By now no record refers to this list: inserted ones hold tree ids, and those taken out were
    // reset to -1 by RemoveFromTree.
    pendingInserts.clear();
}

// The slot is freed last, after pairs, contacts, tree, body and Bullet's copy have let go of it.
// Exit handlers can run in the middle, so the record is looked up again and compared with the
// collider seen at the start.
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
    // The slot may still be listed in dirtySlots; with the flag cleared, Sync skips it.
    current.dirty = false;
    // Makes keys that hold the old generation fail Alive, even once the slot is taken again.
    ++current.generation;
    freeSlots.push_back(slot);
    --colliderCount;
    collider->_slot = -1;
}

// A slot removed at generation 3 moves on to 4, so a key that remembers 3 is dead even if a new
// collider now sits there.
bool PhysicsWorld::Impl::Alive(int32_t slot, uint32_t generation) const {
    return slot >= 0 && slot < static_cast<int32_t>(records.size()) && records[slot].collider &&
           records[slot].generation == generation;
}

// Sorts the slots so that a pair has one key whichever side is named first: (9, 4) and (4, 9) both
// give 4, 9. Generations are read after the swap to stay with their slots. Both must be valid
// indices.
PairKey PhysicsWorld::Impl::MakeKey(int32_t x, int32_t y) const {
    if (y < x) std::swap(x, y);
    return {x, y, records[x].generation, records[y].generation};
}

// ---- queries -----------------------------------------------------------------------------------

template <class Shape>
int PhysicsWorld::Impl::Query(const Shape& shape, std::span<Collider*> results, bool stopAtFirst,
                              uint32_t layerMask, QueryTriggers triggers) {
    Sync();
    const Aabb bounds = BoundsOf(shape);
    // A NaN or infinite centre passes the callers' size checks and is caught here.
    if (!Finite(bounds.min) || !Finite(bounds.max)) return 0;
    int count = 0;
    // With stopAtFirst nothing is written to results, so an empty span is fine; otherwise an empty
    // buffer ends the query with 0.
    const int capacity = stopAtFirst ? 1 : static_cast<int>(results.size());
    if (capacity <= 0) return 0;
    // Solids come before triggers, so ignoring triggers just means stopping after the first two.
    // It also means a small buffer fills with solids first.
    const Category order[] = {physics::StaticSolid, physics::BodySolid, physics::StaticTrigger,
                              physics::BodyTrigger};
    const int categories = triggers == QueryTriggers::Ignore ? 2 : 4;
    for (int c = 0; c < categories && count < capacity; ++c) {
        Traverse(order[c], layerMask, bounds, [&](const LeafShape& leaf) {
            // Stored boxes are wider than the shapes, so each candidate needs the exact test.
            // Returning true carries on with the walk, and returning false ends it once the buffer
            // is full.
            if (!physics::Overlaps(shape, leaf)) return true;
            if (!stopAtFirst) results[count] = leaf.collider;
            ++count;
            return count < capacity;
        });
    }
    return count;
}

int PhysicsWorld::OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                             const glm::quat& rotation, std::span<Collider*> results,
                             uint32_t layerMask, QueryTriggers triggers) {
    // Written as a negated >= because NaN fails every comparison and is refused along with
    // negative sizes. Zero extents pass.
    if (!(halfExtents.x >= 0 && halfExtents.y >= 0 && halfExtents.z >= 0)) return 0;
    // A quaternion that is not of unit length would not convert to a pure rotation, so it is
    // normalized first.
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
    // The empty span is never written to, since the search stops at the first overlap.
    return _impl->Query(box, {}, true, layerMask, triggers) > 0;
}

bool PhysicsWorld::CheckSphere(const glm::vec3& center, float radius, uint32_t layerMask,
                               QueryTriggers triggers) {
    if (!(radius >= 0)) return false;
    return _impl->Query(Sphere{center, radius}, {}, true, layerMask, triggers) > 0;
}

}  // namespace tessellon
