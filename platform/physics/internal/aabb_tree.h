#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/assert.h"
#include "platform/physics/internal/relocating_array.h"
#include "platform/physics/shape_overlap.h"

namespace tessellon::physics {

// Boxes that overlap or touch.
inline bool Touches(const Aabb& a, const Aabb& b) {
    // All six comparisons at once: a query decides this for every child it looks at, and
    // branches on each coordinate mispredict half the time.
    return (a.min.x <= b.max.x) & (b.min.x <= a.max.x) & (a.min.y <= b.max.y) &
           (b.min.y <= a.max.y) & (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
}
inline bool Contains(const Aabb& outer, const Aabb& inner) {
    return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
           inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}
inline Aabb Union(const Aabb& a, const Aabb& b) {
    return {glm::min(a.min, b.min), glm::max(a.max, b.max)};
}
inline bool SameBox(const Aabb& a, const Aabb& b) {
    return a.min == b.min && a.max == b.max;
}

// A bounding-volume hierarchy of boxes, each carrying a small record (Leaf) that a query hands to
// its visitor: the broadphase of the physics world's queries and trigger pairs.
//
// Laid out for queries over large, mostly still sets (a city of bricks), where the lower levels of
// the tree come from memory rather than cache: a node holds up to Fanout children's boxes side by
// side (four cache lines, read together), so a query waits for memory about once per three
// levels of a binary tree and tests a node's children in one sweep. Leaves cost no node of their
// own; their records live in one array. A bulk insert rebuilds the whole tree top-down from full
// nodes, which also puts the records in tree order, so that leaves close in space are close in
// memory. Single inserts go down to the node whose box grows least and split a full node in two
// along the axis that leaves the smaller boxes; removals drop nodes that empty and a root with a
// single child, so the depth stays that of a tree of nodes at least a third full.
//
// Ids name leaves; they stay valid until the leaf is removed or InsertMany renumbers every leaf
// (it says so for each). Boxes must be finite: keeping degenerate boxes out is the caller's job.
template <class Leaf>
class AabbTree {
public:
    using Id = int32_t;
    struct Item {
        Aabb bounds;
        Leaf leaf;
    };
    static constexpr int Fanout = 8;

    bool empty() const { return _count == 0; }
    int size() const { return _count; }
    Leaf& leaf(Id id) { return _leaves[static_cast<size_t>(id)]; }
    const Leaf& leaf(Id id) const { return _leaves[static_cast<size_t>(id)]; }
    // The box the tree keeps for a leaf: what Insert, Move or InsertMany gave it.
    Aabb bounds(Id id) const {
        const LeafLink& link = _links[static_cast<size_t>(id)];
        return BoxAt(_nodes[static_cast<size_t>(link.node)], link.slot);
    }
    // Levels of nodes from the root down to the deepest leaf; 0 when empty.
    int height() const { return _root < 0 ? 0 : _nodes[static_cast<size_t>(_root)].level + 1; }

    Id Insert(const Aabb& box, const Leaf& record) {
        const Id id = AllocateLeaf(record);
        Link(id, box);
        ++_count;
        return id;
    }

    void Remove(Id id) {
        Unlink(id);
        _links[static_cast<size_t>(id)] = {FreeLeaf, 0};
        _freeLeaves.push_back(id);
        if (--_count == 0) Clear();
    }

    // Gives a leaf a new box; its id and record stay.
    void Move(Id id, const Aabb& box) {
        Unlink(id);
        Link(id, box);
    }

    // Adds many leaves at once and rebuilds the tree over all of them. Every leaf, old and new,
    // gets a new id: moved(record, id) is called for each.
    template <class Moved>
    void InsertMany(std::vector<Item> items, Moved&& moved) {
        items.reserve(items.size() + static_cast<size_t>(_count));
        for (size_t id = 0; id < _leaves.size(); ++id) {
            if (_links[id].node == FreeLeaf) continue;
            items.push_back({bounds(static_cast<Id>(id)), _leaves[id]});
        }
        Build(items);
        for (size_t id = 0; id < _leaves.size(); ++id) moved(_leaves[id], static_cast<Id>(id));
    }

    void Clear() {
        _nodes.clear();
        _freeNodes.clear();
        _leaves.clear();
        _links.clear();
        _freeLeaves.clear();
        _root = -1;
        _count = 0;
    }

    // Calls visit(id, record) for every leaf whose box touches `box`, in no particular order, until
    // visit returns false. Returns false when stopped. visit must not change the tree.
    template <class Visit>
    bool Query(const Aabb& box, Visit&& visit) const {
        return _root < 0 || QueryFrom(_root, box, visit);
    }

    // Checks the structure: links both ways, levels, every box holding exactly its subtree, empty
    // slots, the leaf count. For tests.
    bool Valid() const {
        if (_root < 0) return _count == 0 && _nodes.size() == _freeNodes.size();
        const Node& root = _nodes[static_cast<size_t>(_root)];
        if (root.parent != -1 || (root.level > 0 && root.count < 2)) return false;
        int leaves = 0;
        return CheckNode(_root, leaves) && leaves == _count;
    }

private:
    static constexpr int32_t FreeLeaf = -2;
    static constexpr float Huge = std::numeric_limits<float>::infinity();
    // A split leaves at least this many children on either side.
    static constexpr int MinSplit = 3;

    // Children's boxes coordinate by coordinate, so that one sweep tests them all. An empty slot
    // has an inverted box, which touches nothing. A child is a node (>= 0) or the leaf ~child.
    struct alignas(64) Node {
        float minX[Fanout], minY[Fanout], minZ[Fanout];
        float maxX[Fanout], maxY[Fanout], maxZ[Fanout];
        int32_t child[Fanout];
        int32_t parent;
        uint8_t count;
        uint8_t slot;   // its slot in its parent
        uint8_t level;  // 0: its children are leaves
    };
    struct LeafLink {
        int32_t node;  // FreeLeaf for a free id
        uint8_t slot;
    };
    struct Entry {
        Aabb box;
        int32_t ref;
    };

    static Aabb BoxAt(const Node& node, int slot) {
        return {{node.minX[slot], node.minY[slot], node.minZ[slot]},
                {node.maxX[slot], node.maxY[slot], node.maxZ[slot]}};
    }
    static void SetBox(Node& node, int slot, const Aabb& box) {
        node.minX[slot] = box.min.x;
        node.minY[slot] = box.min.y;
        node.minZ[slot] = box.min.z;
        node.maxX[slot] = box.max.x;
        node.maxY[slot] = box.max.y;
        node.maxZ[slot] = box.max.z;
    }
    static Aabb NodeBounds(const Node& node) {
        Aabb box = BoxAt(node, 0);
        for (int s = 1; s < node.count; ++s) box = Union(box, BoxAt(node, s));
        return box;
    }
    static float HalfArea(const Aabb& a) {
        const glm::vec3 d = a.max - a.min;
        return d.x * d.y + d.y * d.z + d.z * d.x;
    }

    Node& At(int32_t n) { return _nodes[static_cast<size_t>(n)]; }
    const Node& At(int32_t n) const { return _nodes[static_cast<size_t>(n)]; }

    int32_t NewNode(uint8_t level, int32_t parent) {
        int32_t n;
        if (!_freeNodes.empty()) {
            n = _freeNodes.back();
            _freeNodes.pop_back();
        } else {
            n = static_cast<int32_t>(_nodes.size());
            _nodes.emplace_back();
        }
        Node& node = At(n);
        for (int s = 0; s < Fanout; ++s) SetBox(node, s, {glm::vec3(Huge), glm::vec3(-Huge)});
        std::fill(std::begin(node.child), std::end(node.child), 0);
        node.parent = parent;
        node.count = 0;
        node.slot = 0;
        node.level = level;
        return n;
    }
    void FreeNode(int32_t n) { _freeNodes.push_back(n); }

    Id AllocateLeaf(const Leaf& record) {
        if (!_freeLeaves.empty()) {
            const Id id = _freeLeaves.back();
            _freeLeaves.pop_back();
            _leaves[static_cast<size_t>(id)] = record;
            return id;
        }
        _leaves.push_back(record);
        _links.push_back({FreeLeaf, 0});
        return static_cast<Id>(_leaves.size() - 1);
    }

    // Puts ref (a node or the leaf ~ref) with its box into slot s of node n, and points it back.
    void SetChild(int32_t n, int s, int32_t ref, const Aabb& box) {
        Node& node = At(n);
        SetBox(node, s, box);
        node.child[s] = ref;
        if (ref >= 0) {
            At(ref).parent = n;
            At(ref).slot = static_cast<uint8_t>(s);
        } else {
            _links[static_cast<size_t>(~ref)] = {n, static_cast<uint8_t>(s)};
        }
    }

    // Brings the boxes above n up to date; stops where a box did not change.
    void Refit(int32_t n) {
        while (At(n).parent >= 0) {
            const Node& node = At(n);
            const Aabb box = NodeBounds(node);
            Node& parent = At(node.parent);
            if (SameBox(BoxAt(parent, node.slot), box)) return;
            SetBox(parent, node.slot, box);
            n = node.parent;
        }
    }

    void Link(Id id, const Aabb& box) {
        if (_root < 0) _root = NewNode(0, -1);
        // Down to the bottom through the child whose box grows least.
        int32_t n = _root;
        while (At(n).level > 0) {
            const Node& node = At(n);
            int best = 0;
            float bestGrowth = Huge;
            float bestArea = Huge;
            for (int s = 0; s < node.count; ++s) {
                const Aabb slot = BoxAt(node, s);
                const float area = HalfArea(slot);
                const float growth = HalfArea(Union(slot, box)) - area;
                if (growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
                    best = s;
                    bestGrowth = growth;
                    bestArea = area;
                }
            }
            n = node.child[best];
        }
        AddChild(n, ~id, box);
    }

    void AddChild(int32_t n, int32_t ref, const Aabb& box) {
        if (At(n).count < Fanout) {
            SetChild(n, At(n).count, ref, box);
            ++At(n).count;
            Refit(n);
            return;
        }
        Split(n, ref, box);
    }

    // Splits the full node n and one more child between n and a new sibling, along the axis and
    // at the place where the two boxes are smallest.
    void Split(int32_t n, int32_t ref, const Aabb& box) {
        Entry entries[Fanout + 1];
        for (int s = 0; s < Fanout; ++s) entries[s] = {BoxAt(At(n), s), At(n).child[s]};
        entries[Fanout] = {box, ref};
        int bestAxis = 0;
        int bestSplit = (Fanout + 1) / 2;
        float bestCost = Huge;
        for (int axis = 0; axis < 3; ++axis) {
            SortAlong(entries, axis);
            Aabb before[Fanout + 1];
            Aabb after[Fanout + 1];
            before[0] = entries[0].box;
            for (int i = 1; i <= Fanout; ++i) before[i] = Union(before[i - 1], entries[i].box);
            after[Fanout] = entries[Fanout].box;
            for (int i = Fanout - 1; i >= 0; --i) after[i] = Union(after[i + 1], entries[i].box);
            for (int k = MinSplit; k <= Fanout + 1 - MinSplit; ++k) {
                const float cost = HalfArea(before[k - 1]) + HalfArea(after[k]);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestAxis = axis;
                    bestSplit = k;
                }
            }
        }
        SortAlong(entries, bestAxis);
        const uint8_t level = At(n).level;
        const int32_t parent = At(n).parent;
        const int32_t sibling = NewNode(level, parent);
        Node& node = At(n);
        for (int s = 0; s < Fanout; ++s) SetBox(node, s, {glm::vec3(Huge), glm::vec3(-Huge)});
        node.count = 0;
        for (int i = 0; i < bestSplit; ++i) {
            SetChild(n, i, entries[i].ref, entries[i].box);
            ++At(n).count;
        }
        for (int i = bestSplit; i <= Fanout; ++i) {
            SetChild(sibling, i - bestSplit, entries[i].ref, entries[i].box);
            ++At(sibling).count;
        }
        if (parent < 0) {
            _root = NewNode(static_cast<uint8_t>(level + 1), -1);
            SetChild(_root, 0, n, NodeBounds(At(n)));
            SetChild(_root, 1, sibling, NodeBounds(At(sibling)));
            At(_root).count = 2;
            return;
        }
        SetBox(At(parent), At(n).slot, NodeBounds(At(n)));
        AddChild(parent, sibling, NodeBounds(At(sibling)));
    }

    static void SortAlong(Entry* entries, int axis) {
        std::sort(entries, entries + Fanout + 1, [axis](const Entry& a, const Entry& b) {
            return a.box.min[axis] + a.box.max[axis] < b.box.min[axis] + b.box.max[axis];
        });
    }

    void Unlink(Id id) {
        const LeafLink link = _links[static_cast<size_t>(id)];
        RemoveSlot(link.node, link.slot);
        // A root left with a single node below it gives way to that node.
        while (_root >= 0 && At(_root).level > 0 && At(_root).count == 1) {
            const int32_t child = At(_root).child[0];
            FreeNode(_root);
            _root = child;
            At(child).parent = -1;
            At(child).slot = 0;
        }
    }

    void RemoveSlot(int32_t n, int s) {
        Node& node = At(n);
        const int last = node.count - 1;
        if (s != last) SetChild(n, s, node.child[last], BoxAt(node, last));
        SetBox(At(n), last, {glm::vec3(Huge), glm::vec3(-Huge)});
        At(n).child[last] = 0;
        --At(n).count;
        if (At(n).count > 0) {
            Refit(n);
            return;
        }
        const int32_t parent = At(n).parent;
        const int slot = At(n).slot;
        FreeNode(n);
        if (parent < 0) {
            _root = -1;
            return;
        }
        RemoveSlot(parent, slot);
    }

    template <class Visit>
    bool QueryFrom(int32_t start, const Aabb& box, Visit& visit) const {
        constexpr int Capacity = 8 * Fanout;
        int32_t stack[Capacity];
        int top = 0;
        stack[top++] = start;
        while (top > 0) {
            const Node& node = At(stack[--top]);
            unsigned hits = 0;
            for (int s = 0; s < Fanout; ++s) {
                const bool touches = (node.minX[s] <= box.max.x) & (box.min.x <= node.maxX[s]) &
                                     (node.minY[s] <= box.max.y) & (box.min.y <= node.maxY[s]) &
                                     (node.minZ[s] <= box.max.z) & (box.min.z <= node.maxZ[s]);
                hits |= static_cast<unsigned>(touches) << s;
            }
            if (node.level == 0) {
                // The records of a big tree come from memory too: ask for all that touch first.
                for (unsigned rest = hits; rest; rest &= rest - 1)
                    __builtin_prefetch(
                        &_leaves[static_cast<size_t>(~node.child[std::countr_zero(rest)])]);
                for (; hits; hits &= hits - 1) {
                    const int32_t child = node.child[std::countr_zero(hits)];
                    if (!visit(~child, _leaves[static_cast<size_t>(~child)])) return false;
                }
                continue;
            }
            // In a large tree the lower levels come from memory: ask for all the touching nodes
            // at once, so that the waits overlap, and go on with the one asked for first.
            for (unsigned rest = hits; rest; rest &= rest - 1) {
                const char* lines =
                    reinterpret_cast<const char*>(&At(node.child[std::countr_zero(rest)]));
                for (size_t line = 0; line < sizeof(Node); line += 64)
                    __builtin_prefetch(lines + line);
            }
            while (hits) {
                const int s = 31 - std::countl_zero(hits);
                hits &= ~(1u << s);
                const int32_t child = node.child[s];
                if (top < Capacity) {
                    stack[top++] = child;
                } else if (!QueryFrom(child, box, visit)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Top-down: a range of more than Fanout leaves splits, at medians of the boxes' centres along
    // the longest axis of their spread, into at most Fanout groups that each fill a whole
    // subtree; leaves are numbered in the order the recursion reaches them.
    void Build(const std::vector<Item>& items) {
        Clear();
        if (items.empty()) return;
        std::vector<Centre> centres(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            centres[i] = {(items[i].bounds.min + items[i].bounds.max) * 0.5f,
                          static_cast<uint32_t>(i)};
        }
        _leaves.resize(items.size());
        _links.resize(items.size());
        _nodes.reserve(items.size() / (Fanout - 1) + 2);
        _count = static_cast<int>(items.size());
        _root = BuildRange(items, centres, 0, items.size());
        At(_root).parent = -1;
    }

    struct Centre {
        glm::vec3 point;
        uint32_t item;
    };

    int32_t BuildRange(const std::vector<Item>& items, std::vector<Centre>& centres, size_t begin,
                       size_t end) {
        const size_t count = end - begin;
        if (count <= static_cast<size_t>(Fanout)) {
            const int32_t n = NewNode(0, -1);
            for (size_t i = begin; i < end; ++i) {
                const Item& item = items[centres[i].item];
                _leaves[i] = item.leaf;
                SetChild(n, static_cast<int>(i - begin), ~static_cast<int32_t>(i), item.bounds);
            }
            At(n).count = static_cast<uint8_t>(count);
            return n;
        }
        size_t subtree = Fanout;
        while (subtree * Fanout < count) subtree *= Fanout;
        std::pair<size_t, size_t> groups[Fanout];
        int groupCount = 0;
        Partition(centres, begin, end, subtree, groups, groupCount);
        int32_t children[Fanout];
        uint8_t level = 0;
        for (int g = 0; g < groupCount; ++g) {
            children[g] = BuildRange(items, centres, groups[g].first, groups[g].second);
            level = std::max(level, static_cast<uint8_t>(At(children[g]).level + 1));
        }
        const int32_t n = NewNode(level, -1);
        for (int g = 0; g < groupCount; ++g)
            SetChild(n, g, children[g], NodeBounds(At(children[g])));
        At(n).count = static_cast<uint8_t>(groupCount);
        return n;
    }

    static void Partition(std::vector<Centre>& centres, size_t begin, size_t end, size_t subtree,
                          std::pair<size_t, size_t>* groups, int& groupCount) {
        if (end - begin <= subtree) {
            groups[groupCount++] = {begin, end};
            return;
        }
        glm::vec3 low = centres[begin].point;
        glm::vec3 high = low;
        for (size_t i = begin + 1; i < end; ++i) {
            low = glm::min(low, centres[i].point);
            high = glm::max(high, centres[i].point);
        }
        const glm::vec3 spread = high - low;
        const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0
                         : spread.y >= spread.z                       ? 1
                                                                      : 2;
        const size_t parts = (end - begin + subtree - 1) / subtree;
        const size_t middle = begin + parts / 2 * subtree;
        std::nth_element(
            centres.begin() + static_cast<std::ptrdiff_t>(begin),
            centres.begin() + static_cast<std::ptrdiff_t>(middle),
            centres.begin() + static_cast<std::ptrdiff_t>(end),
            [axis](const Centre& p, const Centre& q) { return p.point[axis] < q.point[axis]; });
        Partition(centres, begin, middle, subtree, groups, groupCount);
        Partition(centres, middle, end, subtree, groups, groupCount);
    }

    bool CheckNode(int32_t n, int& leaves) const {
        const Node& node = At(n);
        if (node.count < 1 || node.count > Fanout) return false;
        for (int s = node.count; s < Fanout; ++s) {
            if (!(node.minX[s] > node.maxX[s])) return false;  // an empty slot touches nothing
        }
        for (int s = 0; s < node.count; ++s) {
            const int32_t child = node.child[s];
            const Aabb box = BoxAt(node, s);
            if (node.level == 0) {
                if (child >= 0) return false;
                const LeafLink& link = _links[static_cast<size_t>(~child)];
                if (link.node != n || link.slot != s) return false;
                ++leaves;
                continue;
            }
            if (child < 0) return false;
            const Node& below = At(child);
            if (below.parent != n || below.slot != s || below.level >= node.level) return false;
            if (!SameBox(NodeBounds(below), box)) return false;
            if (!CheckNode(child, leaves)) return false;
        }
        return true;
    }

    // Relocating: a city's tree is tens of megabytes, which a vector would copy whole when it
    // grows, in one frame.
    RelocatingArray<Node> _nodes;
    std::vector<int32_t> _freeNodes;
    RelocatingArray<Leaf> _leaves;
    RelocatingArray<LeafLink> _links;
    std::vector<Id> _freeLeaves;
    int32_t _root = -1;
    int _count = 0;
};

}  // namespace tessellon::physics
