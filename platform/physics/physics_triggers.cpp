// Trigger pairs: found each step from the colliders that can move, compared with the previous
// step's pairs, and reported as exits, enters and stays.
#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/physics/internal/physics_world_impl.h"

namespace tessellon {

using physics::ColliderRecord;
using physics::LeafShape;
using physics::PairKey;

namespace {
enum TriggerHook { Enter, Stay, Exit };
// Indexed by TriggerHook, so the two must keep the same order.
const char* const HookNames[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};

}  // namespace

void PhysicsWorld::Impl::UpdateTriggers() {
    // Borrowed storage: after the swap below it holds the previous step's pairs until this clear
    // empties it.
    std::vector<PairKey>& found = scratchPairs;
    found.clear();
    for (const physics::BodyRecord& body : bodies) {
        if (!body.rigidbody) continue;
        for (const physics::AttachedCollider& attached : body.colliders) {
            const int32_t self = attached.slot;
            const ColliderRecord& record = records[self];
            const LeafShape* selfLeaf = ShapeOf(record);
            if (!selfLeaf) continue;
            // A copy: the walk below reads other trees only, but the shape is small.
            const LeafShape selfShape = *selfLeaf;
            const Aabb bounds = selfShape.Bounds();
            const uint32_t layers = layerMasks[record.layer];
            for (int c = 0; c < physics::CategoryCount; ++c) {
                const auto category = static_cast<physics::Category>(c);
                const bool otherMoves =
                    category == physics::BodySolid || category == physics::BodyTrigger;
                const bool otherTrigger =
                    category == physics::StaticTrigger || category == physics::BodyTrigger;
                // At least one of the two must be a trigger, so a solid collider searches only the
                // trigger categories. Two statics are not compared with each other, as the outer
                // loops start from colliders on bodies.
                if (!record.trigger && !otherTrigger) continue;
                Traverse(category, layers, bounds, [&](const LeafShape& candidate) {
                    const auto other = static_cast<int32_t>(candidate.slot);
                    if (otherMoves) {
                        // Colliders of one body do not trigger each other; this also drops the
                        // collider itself when the walk meets its own leaf. Of slots 3 and 7 on
                        // different bodies, the search from 3 keeps the pair and the one from 7
                        // drops it.
                        if (records[other].body == record.body) return true;
                        // A pair of two moving colliders is found from both sides; keep one.
                        if (other < self) return true;
                    }
                    // The walk is given only bounds, so a candidate still needs the test on the
                    // actual shapes.
                    if (!physics::Overlaps(selfShape, candidate)) return true;
                    if (record.collider->IgnoresAny() || candidate.collider->IgnoresAny()) {
                        if (Ignored(*record.collider, *candidate.collider)) return true;
                    }
                    found.push_back(MakeKey(self, other));
                    return true;
                });
            }
        }
    }
    // The set operations below and the later binary searches need sorted lists.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());

    // With previous pairs {P, Q} and found pairs {Q, R}, P exits, R enters and Q stays.
    std::vector<PairKey> exits;
    std::set_difference(pairs.begin(), pairs.end(), found.begin(), found.end(),
                        std::back_inserter(exits));
    pendingEnters.clear();
    std::set_difference(found.begin(), found.end(), pairs.begin(), pairs.end(),
                        std::back_inserter(pendingEnters));
    std::vector<PairKey> stays;
    std::set_intersection(found.begin(), found.end(), pairs.begin(), pairs.end(),
                          std::back_inserter(stays));
    // An old pair may name a collider that has gone since, and its slot may have a new owner whose
    // count must not change. New pairs were found just now and need no check.
    for (const PairKey& key : exits) {
        if (Alive(key.a, key.generationA)) --records[key.a].pairCount;
        if (Alive(key.b, key.generationB)) --records[key.b].pairCount;
    }
    for (const PairKey& key : pendingEnters) {
        ++records[key.a].pairCount;
        ++records[key.b].pairCount;
    }
    // pairs is current before any handler runs, because DeliverTrigger and RemovePairsOf look
    // there for what still stands.
    pairs.swap(found);
    pendingEnterDelivered.assign(pendingEnters.size(), false);

    // Handlers may disable colliders (which ends their pairs at once) or move things (seen at
    // the next step); every delivery checks that its pair still stands.
    for (const PairKey& key : exits) DeliverTrigger(key, Exit);
    for (size_t i = 0; i < pendingEnters.size(); ++i) {
        if (pendingEnterDelivered[i]) continue;
        // Set before the call: if the handler ends this pair, RemovePairsOf then knows that the
        // enter went out and delivers the exit.
        pendingEnterDelivered[i] = true;
        DeliverTrigger(pendingEnters[i], Enter);
    }
    pendingEnters.clear();
    pendingEnterDelivered.clear();
    for (const PairKey& key : stays) {
        if (std::binary_search(pairs.begin(), pairs.end(), key)) DeliverTrigger(key, Stay);
    }
}

void PhysicsWorld::Impl::DeliverTrigger(const PairKey& key, int hook) {
    auto deliver = [&](int32_t self, uint32_t selfGeneration, int32_t other,
                       uint32_t otherGeneration) {
        // Checked anew for each side, since the first side's handler may remove a collider or end
        // the pair before the second is told.
        if (!Alive(self, selfGeneration) || !Alive(other, otherGeneration)) return;
        // An exit of a pair that was ended inside a handler was already delivered.
        if (hook != Exit && !std::binary_search(pairs.begin(), pairs.end(), key)) return;
        Collider& otherCollider = *records[other].collider;
        DeliverToSide(
            *records[self].collider,
            [&](Component& component) {
                if (hook == Enter)
                    component.OnTriggerEnter(otherCollider);
                else if (hook == Stay)
                    component.OnTriggerStay(otherCollider);
                else
                    component.OnTriggerExit(otherCollider);
            },
            HookNames[hook]);
    };
    deliver(key.a, key.generationA, key.b, key.generationB);
    deliver(key.b, key.generationB, key.a, key.generationA);
}

void PhysicsWorld::Impl::RemovePairsOf(int32_t slot, bool deliverExits) {
    if (records[slot].pairCount == 0) return;
    // The collider must still carry the generation its pairs were made with, or none of them match
    // here.
    const uint32_t generation = records[slot].generation;
    std::vector<PairKey> ended;
    // Pairs leave the list and the counts before any exit is delivered, so a handler that ends
    // more pairs does not meet these again. erase_if keeps the list sorted.
    std::erase_if(pairs, [&](const PairKey& key) {
        const bool involved = (key.a == slot && key.generationA == generation) ||
                              (key.b == slot && key.generationB == generation);
        if (involved) ended.push_back(key);
        return involved;
    });
    for (const PairKey& key : ended) {
        --records[key.a].pairCount;
        --records[key.b].pairCount;
    }
    if (!deliverExits) return;
    for (const PairKey& key : ended) {
        // A pair whose enter is still to be delivered in this step ends unseen.
        auto it = std::lower_bound(pendingEnters.begin(), pendingEnters.end(), key);
        if (it != pendingEnters.end() && *it == key) {
            const size_t index = static_cast<size_t>(it - pendingEnters.begin());
            if (!pendingEnterDelivered[index]) {
                // Marking the entry also makes the loop in UpdateTriggers skip the enter, so
                // neither side hears of this pair.
                pendingEnterDelivered[index] = true;
                continue;
            }
        }
        DeliverTrigger(key, Exit);
    }
}

}  // namespace tessellon
