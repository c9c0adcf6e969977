/*
 * Checks how the store maps uuids to scene objects and how bricks leave the scene. Putting,
 * deleting and clearing change the entries and the count text at once, while the objects
 * themselves go over later frames. The tests therefore check once before stepping and again after
 * a known number of frames.
 */
#include <gtest/gtest.h>

#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "tests/world/brick_world_fixture.h"

namespace tessellon::testing {
namespace {

using StoreTest = BrickWorldTest;

TEST_F(StoreTest, ASecondObjectUnderAUuidReplacesTheEntryAndTheFirstStays) {
    GameObject* first = scene.CreateGameObject("first");
    GameObject* second = scene.CreateGameObject("second");
    store->_debug = true;
    store->Put("same", first);
    store->Put("same", second);
    EXPECT_EQ(store->Get("same"), second);
    EXPECT_EQ(store->Count(), 1u);
    EXPECT_EQ(countText->text(), "1");
    Step();
    // Looked up after a frame, so that a destruction put off to the end of the frame would show
    // here.
    EXPECT_NE(scene.Find("first"), nullptr);
    EXPECT_TRUE(log.Contains("Putting same"));
    EXPECT_TRUE(log.Contains("Dict size: 1"));

    store->Delete("absent");
    store->Delete("same");
    EXPECT_EQ(store->Get("same"), nullptr);
    EXPECT_TRUE(log.Contains("Deleting same"));
    EXPECT_EQ(countText->text(), "0");
}

TEST_F(StoreTest, AnEntryWhoseObjectIsGoneReadsAsAbsent) {
    GameObject* brick = scene.CreateGameObject("brick");
    store->Put("gone", brick);
    scene.Destroy(brick);
    EXPECT_EQ(store->Get("gone"), nullptr);
    Step();
    EXPECT_EQ(store->Get("gone"), nullptr);
    // Count counts entries, not living objects: the entry stays although Get gives null for it.
    EXPECT_EQ(store->Count(), 1u);
}

TEST_F(StoreTest, ClearingShowsZeroAtOnceWhileTheBricksGoOverTheNextFrames) {
    GameObject* a = Place("a", "2x2", {0, FloorBrickY, 0});
    GameObject* b = Place("b", "1x2", {1, FloorBrickY, 0});
    GameObject* notABrick = scene.CreateGameObject("plain");
    store->Put("plain", notABrick);
    Step();
    // Handles turn false once their object is destroyed, where the raw pointers a and b would
    // dangle.
    const Handle<GameObject> ha(a), hb(b);
    store->ClearAndRemoveFromWorld();
    EXPECT_EQ(countText->text(), "0");
    EXPECT_EQ(store->Count(), 0u);
    // Hidden at once: no renderer or collider of the brick is on any more.
    for (auto* renderer : a->GetComponentsInChildren<MeshRenderer>(true))
        EXPECT_FALSE(renderer->enabled());
    for (auto* collider : a->GetComponentsInChildren<Collider>(true))
        EXPECT_FALSE(collider->enabled());
    Step();
    EXPECT_TRUE(ha);
    EXPECT_TRUE(drawn->lastFrame().draws.empty());
    Step();
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hb);
    // The store only ever removes bricks.
    EXPECT_NE(scene.Find("plain"), nullptr);
}

TEST_F(StoreTest, RemovingABrickUncoversItsNeighboursTwoFramesAfterItIsGone) {
    GameObject* below = Place("below", "2x2", {0, FloorBrickY, 0});
    // Half a stud pitch along -z sets the 1x2 over two of the four studs, which gives the YYNN in
    // the mesh name below.
    GameObject* above = Place("above", "1x2", {0, FloorBrickY + Layer, -P / 2});
    Step();
    ASSERT_EQ(ShownMesh(below), "2x2YYNN-bottomcovered");
    Handle<GameObject> gone(above);
    Attach(above).DelayedDestroy();
    Step(2);
    EXPECT_FALSE(gone);
    // The brick is gone but the neighbour still shows its old mesh; the next three frames leave
    // room for the delayed rebuild.
    EXPECT_EQ(ShownMesh(below), "2x2YYNN-bottomcovered");
    Step(3);
    EXPECT_EQ(ShownMesh(below), "2x2NNNN-bottomcovered");
}

}  // namespace
}  // namespace tessellon::testing
