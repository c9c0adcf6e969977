/*
 * Checks the lookups that brick code leans on: templates by name, modular models and their parts,
 * ghost meshes, and built meshes by key. Most tests run in the shared world fixture and read its
 * scene, log and cache pointers directly, while the last one builds a bare scene of its own to
 * count rebuilds. Failed lookups are tested beside successful ones, because a known name without a
 * template and an unknown name both give null and differ only in what is logged.
 */
#include <gtest/gtest.h>

#include "assets/brick_meshes.h"
#include "assets/brick_shape.h"
#include "catalogue/brick_geometry_rebuilder.h"
#include "catalogue/brick_ghosts.h"
#include "catalogue/modular_brick_objects.h"
#include "tests/world/brick_world_fixture.h"

namespace tessellon::testing {
namespace {

using CacheTest = BrickWorldTest;

TEST_F(CacheTest, TheTemplateCacheHoldsBothTemplatesOfEveryCatalogueEntry) {
    // The size counts names, two for a catalogue entry (the plain one and the one ending in " -
    // Placed"), so 130 stands for 65 entries.
    EXPECT_EQ(prefabCache->size(), 130u);
    EXPECT_NE(prefabCache->Get("4x2"), nullptr);
    EXPECT_NE(prefabCache->Get("4x2 - Placed"), nullptr);
    EXPECT_NE(prefabCache->Get("1x1Pyramid - Placed"), nullptr);
    EXPECT_EQ(BrickPrefabCache::GetInstance(), prefabCache);
    // Names are matched as written: 4x2 is an entry, but the same digits swapped are not.
    EXPECT_EQ(prefabCache->Get("2x4"), nullptr);
    EXPECT_TRUE(log.Contains("2x4 is not a brick template"));
}

TEST_F(CacheTest, AMissingTemplateMapsToNone) {
    Scene other;
    // A scene whose resources lack every template: the names are there, the templates absent.
    auto* cache = other.CreateGameObject("cache")->AddComponent<BrickPrefabCache>();
    // The names stay registered with null templates behind them, so a full size does not show that
    // the templates were loaded.
    EXPECT_EQ(cache->size(), 130u);
    EXPECT_EQ(cache->Get("4x2 - Placed"), nullptr);
    // This null is silent. The log line is kept for names outside the catalogue, which point to a
    // mistake in the caller.
    EXPECT_FALSE(log.Contains("4x2 - Placed is not a brick template"));
}

TEST_F(CacheTest, ModularLookupsSearchOncePerNameMissesIncluded) {
    auto* objects = ModularBrickObjects::GetInstance();
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->GetStudMesh("2x2Tile"), nullptr);
    // Read after the first miss, so the count covers that search and the calls below must add
    // nothing to it.
    const int searches = objects->searches();
    EXPECT_EQ(objects->GetStudMesh("2x2Tile"), nullptr);
    EXPECT_EQ(objects->GetModularModel("2x2Tile")->name(), "2x2Tile");
    EXPECT_EQ(objects->searches(), searches);

    EXPECT_NE(objects->GetStudMesh("2x2"), nullptr);
    EXPECT_NE(objects->GetHollowMesh("2x2"), objects->GetSolidMesh("2x2"));
    EXPECT_EQ(objects->GetModularModel("nope"), nullptr);
    EXPECT_EQ(objects->GetHollowMesh("nope"), nullptr);
    EXPECT_TRUE(log.Contains("No modular brick model named nope"));
}

TEST_F(CacheTest, StudOffsetsPointFromEachStudToTheModelCentre) {
    auto* objects = ModularBrickObjects::GetInstance();
    // Moving the library object far from the origin shows that the offsets are relative to the
    // model and do not pick up its world position.
    modular->transform().SetPosition({0, -100, 0});
    const BrickShape* shape = FindBrickShape("4x2");
    const auto model = BuildModularBrickModel("4x2");
    for (const ModularBrickPart* stud : model->Group("Studs")) {
        auto offset = objects->GetStudOffsetFromCenter("4x2", stud->name);
        ASSERT_TRUE(offset.has_value()) << stud->name;
        // The offset is the negated local position: a stud at (1, 2, 3) would give (-1, -2, -3).
        EXPECT_NEAR(glm::distance(*offset, -stud->localPosition), 0.0f, 1e-5f) << stud->name;
    }
    EXPECT_EQ(shape->maleConnectors.size(), model->Group("Studs").size());
    EXPECT_FALSE(objects->GetStudOffsetFromCenter("4x2", "Hole_0_0").has_value());
}

TEST_F(CacheTest, GhostsShowTheCompleteMeshOfTheirType) {
    GameObject* ghost = BrickGhosts::GhostForBrick("2x2Slope");
    ASSERT_NE(ghost, nullptr);
    auto* filter = ghost->GetComponentInChildren<MeshFilter>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->sharedMesh,
              scene.resources().Load<Mesh>("BrickModels/Slopes/Slope_2x2/Slope_2x2_Complete"));
    // The equality above would also hold if both sides were null, so this rules that case out.
    EXPECT_NE(filter->sharedMesh, nullptr);
    GameObject* nothing = BrickGhosts::GhostForBrick("unknown");
    ASSERT_NE(nothing, nullptr);
    // An unknown type still gets a ghost object with a filter, just without a mesh, and the miss
    // is stored in the static cache as well.
    EXPECT_EQ(nothing->GetComponentInChildren<MeshFilter>()->sharedMesh, nullptr);
    EXPECT_TRUE(BrickGhosts::MeshCache.contains("unknown"));
}

TEST_F(CacheTest, WarmingPutsTheMeshInTheCacheAndLeavesNothingBehind) {
    const size_t objects = scene.objectCount();
    prefabCache->WarmGeometryAndOutlines("1x3Arch - Placed");
    // The mesh is filed under a key of type plus suffix, not under the template name passed in.
    EXPECT_NE(meshCache->Get("1x3ArchNNN"), nullptr);
    EXPECT_EQ(store->Count(), 0u);
    // A few frames pass before counting, so that destruction left for a later frame can finish.
    Step(3);
    EXPECT_EQ(scene.objectCount(), objects);
}

TEST_F(CacheTest, TheMeshCacheReplacesAndClears) {
    auto a = std::make_shared<const Mesh>();
    auto b = std::make_shared<const Mesh>();
    meshCache->Put("k", a);
    meshCache->Put("k", b);
    // Shared pointers compare by address, so two empty meshes still count as different values
    // here.
    EXPECT_EQ(meshCache->Get("k"), b);
    EXPECT_EQ(meshCache->Get("other"), nullptr);
    meshCache->Clear();
    EXPECT_EQ(meshCache->Get("k"), nullptr);
    EXPECT_EQ(BrickMeshCache::GetInstance(), meshCache);
}

// Stands in for the scene's brick mesh recalculator: notes each request to rebuild the stored
// bricks and what the cache held at that moment.
class RebuildRecorder final : public Component, public BrickGeometryRebuilder {
public:
    Handle<BrickMeshCache> cache;
    std::vector<size_t> cachedAtEachRebuild;
    void RecalculateStoredBricks() override {
        // 99 marks a cache that is gone, so it cannot be mistaken for an emptied one, which gives
        // 0.
        cachedAtEachRebuild.push_back(cache ? cache->meshes().size() : 99);
    }
    void WarmPlacedBrick(GameObject&, const std::string&) override {}
};

// A change of the performance mode rebuilds the stored bricks once, after the cache was
// emptied; the mode it already has rebuilds nothing.
TEST(MeshCacheModeTest, AModeChangeRebuildsTheStoredBricksOnceAfterEmptyingTheCache) {
    Scene scene;
    GameObject* object = scene.CreateGameObject("BrickServices");
    auto* cache = object->AddComponent<BrickMeshCache>();
    // The cache is never handed the recorder, so it has to find the rebuilder by itself.
    auto* recorder = object->AddComponent<RebuildRecorder>();
    recorder->cache = cache;
    cache->Put("2x2NNNN", std::make_shared<const Mesh>());
    cache->Put("1x4NNNN", std::make_shared<const Mesh>());

    cache->ClearCacheAndRecalculateMeshes(false);  // the mode it was made with
    EXPECT_TRUE(recorder->cachedAtEachRebuild.empty());
    EXPECT_EQ(cache->meshes().size(), 2u);

    cache->ClearCacheAndRecalculateMeshes(true);
    // One entry means one rebuild, and its 0 means the two meshes had already been dropped.
    // Rebuilding before clearing would have recorded 2.
    EXPECT_EQ(recorder->cachedAtEachRebuild, std::vector<size_t>{0});
    cache->ClearCacheAndRecalculateMeshes(true);  // again: already in that mode
    EXPECT_EQ(recorder->cachedAtEachRebuild, std::vector<size_t>{0});
    // Gives the cache something to lose, so the second 0 shows that it was emptied again.
    cache->Put("2x2perfmode", std::make_shared<const Mesh>());
    cache->ClearCacheAndRecalculateMeshes(false);
    EXPECT_EQ(recorder->cachedAtEachRebuild, (std::vector<size_t>{0, 0}));
    EXPECT_FALSE(cache->perfMode());
}

}  // namespace
}  // namespace tessellon::testing
