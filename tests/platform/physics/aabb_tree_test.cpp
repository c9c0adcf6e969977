/*
 * Runs the box tree beside plain maps of what it should hold. The fixture changes tree and maps
 * together, and Check then compares the structure, the ids, the stored boxes and the answers to
 * random queries. One test mixes all the changes, one looks at the depth after inserts in spatial
 * order, and one at a visitor that ends a query early. The random engines have fixed seeds, so a
 * failing run can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "platform/physics/internal/aabb_tree.h"

namespace tessellon::physics {
namespace {

// The payload of a leaf. The tree hands out its own ids, so the key is what ties a leaf back to
// its entries in the maps.
struct Tag {
    int key = 0;
};
using Tree = AabbTree<Tag>;

Aabb BoxAt(const glm::vec3& centre, float half) {
    return {centre - glm::vec3(half), centre + glm::vec3(half)};
}

// The tree beside a plain list of what it should hold; every query is answered by both.
class AabbTreeTest : public ::testing::Test {
protected:
    // The key must be new: reusing one would overwrite its id and leave a leaf in the tree that
    // the maps no longer know.
    void Insert(int key, const Aabb& box) {
        ids[key] = tree.Insert(box, Tag{key}), boxes[key] = box;
    }
    void Remove(int key) {
        tree.Remove(ids.at(key));
        ids.erase(key);
        boxes.erase(key);
    }
    void Move(int key, const Aabb& box) {
        // The id has to survive the move, as ids is not updated here and Check looks the leaf up
        // by the old one.
        tree.Move(ids.at(key), box);
        boxes[key] = box;
    }
    void InsertMany(const std::vector<std::pair<int, Aabb>>& items) {
        std::vector<Tree::Item> batch;
        for (const auto& [key, box] : items) {
            batch.push_back({box, Tag{key}});
            boxes[key] = box;
        }
        // Ids exist only once the tree has taken the batch, so they come back through the
        // callback, with the tag telling whose they are.
        tree.InsertMany(std::move(batch), [&](const Tag& tag, Tree::Id id) { ids[tag.key] = id; });
    }

    // Checks the structure, the ids, the kept boxes and a batch of queries against the list.
    void Check(std::mt19937& random) {
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(tree.Valid());
        ASSERT_EQ(tree.size(), static_cast<int>(boxes.size()));
        for (const auto& [key, id] : ids) {
            ASSERT_EQ(tree.leaf(id).key, key);
            ASSERT_TRUE(SameBox(tree.bounds(id), boxes.at(key)));
        }
        // Reaches one unit past the 0 to 10 range where the mixed test puts its centres, so some
        // queries hang over the edge.
        std::uniform_real_distribution<float> place(-1.0f, 11.0f);
        std::uniform_real_distribution<float> size(0.0f, 1.5f);
        for (int q = 0; q < 50; ++q) {
            const Aabb query = BoxAt({place(random), place(random), place(random)}, size(random));
            std::vector<int> found;
            tree.Query(query, [&](Tree::Id id, const Tag& tag) {
                EXPECT_EQ(ids.at(tag.key), id);
                found.push_back(tag.key);
                return true;
            });
            std::vector<int> expected;
            for (const auto& [key, box] : boxes) {
                if (Touches(box, query)) expected.push_back(key);
            }
            // The tree reports in its own order, while expected is already sorted because the map
            // is walked by key. A leaf reported twice fails too, as the lists then differ in
            // length.
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found, expected);
        }
    }

    Tree tree;
    std::map<int, Tree::Id> ids;
    std::map<int, Aabb> boxes;
};

TEST_F(AabbTreeTest, QueriesMatchAPlainListThroughInsertsMovesRemovalsAndBatches) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> place(0.0f, 10.0f);
    std::uniform_real_distribution<float> size(0.01f, 0.6f);
    auto randomBox = [&] {
        return BoxAt({place(random), place(random), place(random)}, size(random));
    };
    int nextKey = 0;
    auto anyKey = [&] {
        auto it = ids.begin();
        // Both ends of the distribution are inclusive. With ids empty, size() - 1 would wrap
        // round, so the callers check for that first.
        std::advance(it, std::uniform_int_distribution<size_t>(0, ids.size() - 1)(random));
        return it->first;
    };
    Check(random);
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 25; ++i) Insert(nextKey++, randomBox());
        for (int i = 0; i < 10 && !ids.empty(); ++i) Move(anyKey(), randomBox());
        for (int i = 0; i < 12 && !ids.empty(); ++i) Remove(anyKey());
        // Rounds 9, 19, 29 and 39 add a batch to a tree already in use: each round leaves 25 - 12
        // = 13 more leaves, so the first batch meets 130.
        if (round % 10 == 9) {
            std::vector<std::pair<int, Aabb>> batch;
            for (int i = 0; i < 300; ++i) batch.emplace_back(nextKey++, randomBox());
            InsertMany(batch);
        }
        Check(random);
    }
    while (!ids.empty()) Remove(anyKey());
    Check(random);
    EXPECT_TRUE(tree.empty());
    // An emptied tree must take leaves again.
    Insert(nextKey, randomBox());
    Check(random);
}

TEST_F(AabbTreeTest, ALeafAtATimeInSpatialOrderStaysShallow) {
    // Bricks placed one after another along walls: the order that grows chains in a tree that
    // does not rebalance.
    std::mt19937 random(9);
    int key = 0;
    for (int wall = 0; wall < 8; ++wall) {
        for (int i = 0; i < 512; ++i)
            Insert(key++,
                   BoxAt({static_cast<float>(i) * 0.03f, static_cast<float>(wall) * 0.02f, 0},
                         0.015f));
    }
    Check(random);
    // No deeper than a tree whose nodes are a third full.
    auto shallow = [](int leaves) { return std::ceil(std::log(leaves) / std::log(3.0)) + 1; };
    // 8 walls of 512 bricks give 4096 leaves. Their logarithm to base 3 is about 7.57, rounded up
    // to 8, plus 1: a height of 9 at most.
    EXPECT_LE(tree.height(), shallow(tree.size())) << tree.height();
    // Taking most of them away again, from one end, leaves it no deeper.
    for (int k = 0; k < key - 100; ++k) Remove(k);
    Check(random);
    // For the 100 leaves left the logarithm is about 4.19, so the limit drops to 5 + 1 = 6.
    EXPECT_LE(tree.height(), shallow(100)) << tree.height();
}

TEST_F(AabbTreeTest, StopsWhenTheVisitorSaysSo) {
    for (int i = 0; i < 20; ++i) Insert(i, BoxAt({0, 0, 0}, 1.0f));
    int visits = 0;
    // All 20 boxes touch the query, but the third visit returns false, which ends the walk and
    // becomes the result of Query.
    EXPECT_FALSE(
        tree.Query(BoxAt({0, 0, 0}, 0.1f), [&](Tree::Id, const Tag&) { return ++visits < 3; }));
    EXPECT_EQ(visits, 3);
    // Nothing lies at this place, so the visitor is not called and the query counts as completed.
    EXPECT_TRUE(tree.Query(BoxAt({5, 5, 5}, 0.1f), [&](Tree::Id, const Tag&) { return false; }));
}

}  // namespace
}  // namespace tessellon::physics
