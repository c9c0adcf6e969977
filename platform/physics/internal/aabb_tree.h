#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/assert.h"
#include "platform/physics/shape_overlap.h"

namespace tessellon::physics {

// Boxes that overlap or touch.
inline bool Touches(const Aabb& a, const Aabb& b) {
    // All six comparisons at once: a query's descent decides this at every node, and branches
    // on each coordinate mispredict half the time.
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
// Laid out for queries over large, mostly still sets (a city of bricks). Every internal node holds
// the bounds of both its children in one cache line, so a query reads one node per level and a
// leaf costs no node of its own. Leaves and their records live in one array; a bulk insert
// rebuilds the whole tree top-down, which also puts the records in tree order, so that leaves that
// are close in space are close in memory. Single inserts and removals keep the tree balanced by
// height (each node's children differ in height by at most one), so a tree built one leaf at a
// time in any order stays within 1.44 times the depth of a perfectly balanced one.
//
// Ids name leaves; they stay valid until the leaf is removed or InsertMany renumbers every leaf
// (it says so for each). Boxes must be finite: a NaN box would be found by nothing and unbalance
// nothing, but it is the caller's job to keep such boxes out.
template <class Leaf>
class AabbTree {
public:
    using Id = int32_t;
    struct Item {
        Aabb bounds;
        Leaf leaf;
    };

    bool empty() const { return _count == 0; }
    int size() const { return _count; }
    Leaf& leaf(Id id) { return _leaves[static_cast<size_t>(id)]; }
    const Leaf& leaf(Id id) const { return _leaves[static_cast<size_t>(id)]; }
    // The box the tree keeps for a leaf: what Insert, Move or InsertMany gave it.
    const Aabb& bounds(Id id) const { return BoxOf(~id); }
    // Levels below the root; 0 for a single leaf.
    int height() const { return _root == NoRoot ? 0 : Height(_root); }

    Id Insert(const Aabb& box, const Leaf& record) {
        const Id id = AllocateLeaf(record);
        Link(~id, box);
        ++_count;
        return id;
    }

    void Remove(Id id) {
        Unlink(~id);
        _leafParent[static_cast<size_t>(id)] = FreeLeaf;
        _freeLeaves.push_back(id);
        --_count;
        if (_count == 0) Clear();
    }

    // Gives a leaf a new box; its id and record stay.
    void Move(Id id, const Aabb& box) {
        Unlink(~id);
        Link(~id, box);
    }

    // Adds many leaves at once and rebuilds the tree over all of them. Every leaf, old and new,
    // gets a new id: moved(record, id) is called for each.
    template <class Moved>
    void InsertMany(std::vector<Item> items, Moved&& moved) {
        items.reserve(items.size() + static_cast<size_t>(_count));
        for (size_t id = 0; id < _leaves.size(); ++id) {
            if (_leafParent[id] == FreeLeaf) continue;
            items.push_back({BoxOf(~static_cast<int32_t>(id)), _leaves[id]});
        }
        Build(items);
        for (size_t id = 0; id < _leaves.size(); ++id) moved(_leaves[id], static_cast<Id>(id));
    }

    void Clear() {
        _nodes.clear();
        _freeNodes.clear();
        _leaves.clear();
        _leafParent.clear();
        _freeLeaves.clear();
        _root = NoRoot;
        _count = 0;
    }

    // Calls visit(id, record) for every leaf whose box touches `box`, in no particular order, until
    // visit returns false. Returns false when stopped. visit must not change the tree.
    template <class Visit>
    bool Query(const Aabb& box, Visit&& visit) const {
        if (_root == NoRoot || !Touches(_rootBox, box)) return true;
        if (_root < 0) return visit(~_root, _leaves[static_cast<size_t>(~_root)]);
        // Heights stay below 1.44 log2(leaves): 64 levels hold any tree that fits in memory.
        int32_t stack[64];
        int top = 0;
        stack[top++] = _root;
        while (top > 0) {
            const Node& node = _nodes[static_cast<size_t>(stack[--top])];
            for (int side = 0; side < 2; ++side) {
                if (!Touches(node.box[side], box)) continue;
                const int32_t child = node.child[side];
                if (child < 0) {
                    if (!visit(~child, _leaves[static_cast<size_t>(~child)])) return false;
                } else {
                    TESSELLON_ASSERT(top < 64, "an AabbTree lost its balance");
                    // In a large tree the lower levels come from memory: ask for the node now,
                    // so that a sibling's visit overlaps the wait.
                    __builtin_prefetch(&_nodes[static_cast<size_t>(child)]);
                    stack[top++] = child;
                }
            }
        }
        return true;
    }

    // Checks the structure: links both ways, heights, balance, every box holding its subtree and
    // the leaf count. For tests.
    bool Valid() const {
        if (_root == NoRoot) return _count == 0;
        int leaves = 0;
        bool ok = Parent(_root) == NoParent;
        CheckSubtree(_root, _rootBox, leaves, ok);
        return ok && leaves == _count;
    }

private:
    // A reference to a subtree: >= 0 an internal node, < 0 the leaf ~ref.
    static constexpr int32_t NoRoot = INT32_MIN;
    static constexpr int32_t NoParent = -1;
    static constexpr int32_t FreeLeaf = -2;

    struct alignas(64) Node {
        Aabb box[2];
        int32_t child[2];
        int32_t parent;
        int32_t height;
    };

    int32_t Parent(int32_t ref) const {
        return ref >= 0 ? _nodes[static_cast<size_t>(ref)].parent
                        : _leafParent[static_cast<size_t>(~ref)];
    }
    void SetParent(int32_t ref, int32_t parent) {
        if (ref >= 0)
            _nodes[static_cast<size_t>(ref)].parent = parent;
        else
            _leafParent[static_cast<size_t>(~ref)] = parent;
    }
    int Side(int32_t parent, int32_t ref) const {
        return _nodes[static_cast<size_t>(parent)].child[1] == ref ? 1 : 0;
    }
    int32_t Height(int32_t ref) const {
        return ref >= 0 ? _nodes[static_cast<size_t>(ref)].height : 0;
    }
    const Aabb& BoxOf(int32_t ref) const {
        const int32_t parent = Parent(ref);
        if (parent == NoParent) return _rootBox;
        return _nodes[static_cast<size_t>(parent)].box[Side(parent, ref)];
    }
    // Replaces `from` by `to` in from's parent (or as the root), with to's box.
    void Replace(int32_t parent, int32_t from, int32_t to, const Aabb& box) {
        if (parent == NoParent) {
            _root = to;
            _rootBox = box;
        } else {
            Node& node = _nodes[static_cast<size_t>(parent)];
            const int side = node.child[1] == from ? 1 : 0;
            node.child[side] = to;
            node.box[side] = box;
        }
        SetParent(to, parent);
    }

    Id AllocateLeaf(const Leaf& record) {
        if (!_freeLeaves.empty()) {
            const Id id = _freeLeaves.back();
            _freeLeaves.pop_back();
            _leaves[static_cast<size_t>(id)] = record;
            return id;
        }
        _leaves.push_back(record);
        _leafParent.push_back(NoParent);
        return static_cast<Id>(_leaves.size() - 1);
    }
    int32_t AllocateNode() {
        if (!_freeNodes.empty()) {
            const int32_t n = _freeNodes.back();
            _freeNodes.pop_back();
            return n;
        }
        _nodes.emplace_back();
        return static_cast<int32_t>(_nodes.size() - 1);
    }

    static float HalfArea(const Aabb& a) {
        const glm::vec3 d = a.max - a.min;
        return d.x * d.y + d.y * d.z + d.z * d.x;
    }

    void Link(int32_t leafRef, const Aabb& box) {
        if (_root == NoRoot) {
            _root = leafRef;
            _rootBox = box;
            SetParent(leafRef, NoParent);
            return;
        }
        // Down to the leaf whose pairing with the new one adds least surface area on the way.
        // Pairing always with a leaf keeps every change of height to one level, which the
        // rotations on the way back up absorb.
        int32_t sibling = _root;
        Aabb siblingBox = _rootBox;
        while (sibling >= 0) {
            const Node& node = _nodes[static_cast<size_t>(sibling)];
            float cost[2];
            for (int side = 0; side < 2; ++side) {
                const float grown = HalfArea(Union(node.box[side], box));
                cost[side] = node.child[side] < 0 ? grown : grown - HalfArea(node.box[side]);
            }
            const int side = cost[1] < cost[0] ? 1 : 0;
            siblingBox = node.box[side];
            sibling = node.child[side];
        }
        const int32_t parent = Parent(sibling);
        const int32_t n = AllocateNode();
        Node& node = _nodes[static_cast<size_t>(n)];
        node.box[0] = siblingBox;
        node.child[0] = sibling;
        node.box[1] = box;
        node.child[1] = leafRef;
        node.height = 1;
        Replace(parent, sibling, n, Union(siblingBox, box));
        SetParent(sibling, n);
        SetParent(leafRef, n);
        Refit(parent);
    }

    void Unlink(int32_t leafRef) {
        const int32_t parent = Parent(leafRef);
        if (parent == NoParent) {
            _root = NoRoot;
            return;
        }
        const Node& node = _nodes[static_cast<size_t>(parent)];
        const int side = node.child[1] == leafRef ? 1 : 0;
        const int32_t sibling = node.child[1 - side];
        const Aabb siblingBox = node.box[1 - side];
        const int32_t grandparent = node.parent;
        Replace(grandparent, parent, sibling, siblingBox);
        _freeNodes.push_back(parent);
        Refit(grandparent);
    }

    // Walks from n towards the root: balances each node, then brings its height and its box in
    // its parent up to date. Stops where neither changed: nothing above can have.
    void Refit(int32_t n) {
        while (n != NoParent) {
            const int32_t before = n;
            n = Balance(n);
            Node& node = _nodes[static_cast<size_t>(n)];
            const int32_t height = 1 + std::max(Height(node.child[0]), Height(node.child[1]));
            const Aabb box = Union(node.box[0], node.box[1]);
            const int32_t parent = node.parent;
            Aabb& slot = parent == NoParent
                             ? _rootBox
                             : _nodes[static_cast<size_t>(parent)].box[Side(parent, n)];
            const bool unchanged = n == before && height == node.height && SameBox(slot, box);
            node.height = height;
            slot = box;
            if (unchanged) return;
            n = parent;
        }
    }

    // When one child of a is more than one level taller than the other, the taller one takes a's
    // place: it keeps its own taller child and gives a the shorter one. Returns the node now in
    // a's place.
    int32_t Balance(int32_t a) {
        const Node& nodeA = _nodes[static_cast<size_t>(a)];
        const int32_t balance = Height(nodeA.child[1]) - Height(nodeA.child[0]);
        if (balance > 1) return RotateUp(a, 1);
        if (balance < -1) return RotateUp(a, 0);
        return a;
    }

    int32_t RotateUp(int32_t a, int side) {
        const int32_t x = _nodes[static_cast<size_t>(a)].child[side];
        const int32_t parent = _nodes[static_cast<size_t>(a)].parent;
        Node& nodeX = _nodes[static_cast<size_t>(x)];
        const int keep = Height(nodeX.child[0]) > Height(nodeX.child[1]) ? 0 : 1;
        const int32_t kept = nodeX.child[keep];
        const Aabb keptBox = nodeX.box[keep];
        const int32_t given = nodeX.child[1 - keep];
        const Aabb givenBox = nodeX.box[1 - keep];

        Node& nodeA = _nodes[static_cast<size_t>(a)];
        nodeA.child[side] = given;
        nodeA.box[side] = givenBox;
        SetParent(given, a);
        nodeA.height = 1 + std::max(Height(nodeA.child[0]), Height(nodeA.child[1]));
        const Aabb boxA = Union(nodeA.box[0], nodeA.box[1]);

        nodeX.child[0] = a;
        nodeX.box[0] = boxA;
        nodeX.child[1] = kept;
        nodeX.box[1] = keptBox;
        nodeX.height = 1 + std::max(nodeA.height, Height(kept));
        Replace(parent, a, x, Union(boxA, keptBox));
        SetParent(a, x);
        return x;
    }

    // Top-down: each range splits at the median of its boxes' centres along the longest axis of
    // their spread. Leaves are numbered in the order the recursion reaches them.
    void Build(const std::vector<Item>& items) {
        Clear();
        if (items.empty()) return;
        struct Centre {
            glm::vec3 point;
            uint32_t item;
        };
        std::vector<Centre> centres(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            centres[i] = {(items[i].bounds.min + items[i].bounds.max) * 0.5f,
                          static_cast<uint32_t>(i)};
        }
        _leaves.resize(items.size());
        _leafParent.resize(items.size());
        _nodes.reserve(items.size() - 1);
        _count = static_cast<int>(items.size());
        const auto build = [&](auto&& self, size_t begin, size_t end, int32_t parent,
                               Aabb& box) -> int32_t {
            if (end - begin == 1) {
                const Item& item = items[centres[begin].item];
                _leaves[begin] = item.leaf;
                _leafParent[begin] = parent;
                box = item.bounds;
                return ~static_cast<int32_t>(begin);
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
            const size_t middle = begin + (end - begin) / 2;
            std::nth_element(
                centres.begin() + static_cast<std::ptrdiff_t>(begin),
                centres.begin() + static_cast<std::ptrdiff_t>(middle),
                centres.begin() + static_cast<std::ptrdiff_t>(end),
                [axis](const Centre& p, const Centre& q) { return p.point[axis] < q.point[axis]; });
            const int32_t n = AllocateNode();
            Aabb boxes[2];
            const int32_t left = self(self, begin, middle, n, boxes[0]);
            const int32_t right = self(self, middle, end, n, boxes[1]);
            Node& node = _nodes[static_cast<size_t>(n)];
            node.box[0] = boxes[0];
            node.box[1] = boxes[1];
            node.child[0] = left;
            node.child[1] = right;
            node.parent = parent;
            node.height = 1 + std::max(Height(left), Height(right));
            box = Union(boxes[0], boxes[1]);
            return n;
        };
        _root = build(build, 0, items.size(), NoParent, _rootBox);
    }

    void CheckSubtree(int32_t ref, const Aabb& box, int& leaves, bool& ok) const {
        if (ref < 0) {
            ++leaves;
            return;
        }
        const Node& node = _nodes[static_cast<size_t>(ref)];
        for (int side = 0; side < 2; ++side) {
            const int32_t child = node.child[side];
            if (Parent(child) != ref || !Contains(box, node.box[side])) ok = false;
            if (child >= 0) {
                const Node& below = _nodes[static_cast<size_t>(child)];
                if (!SameBox(Union(below.box[0], below.box[1]), node.box[side])) ok = false;
            }
            CheckSubtree(child, node.box[side], leaves, ok);
        }
        const int32_t h0 = Height(node.child[0]);
        const int32_t h1 = Height(node.child[1]);
        if (node.height != 1 + std::max(h0, h1) || h0 - h1 > 1 || h1 - h0 > 1) ok = false;
    }

    std::vector<Node> _nodes;
    std::vector<int32_t> _freeNodes;
    std::vector<Leaf> _leaves;
    std::vector<int32_t> _leafParent;  // NoParent for the root, FreeLeaf for a free id
    std::vector<Id> _freeLeaves;
    int32_t _root = NoRoot;
    Aabb _rootBox;
    int _count = 0;
};

}  // namespace tessellon::physics
