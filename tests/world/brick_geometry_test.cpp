/*
 * Tests which mesh a placed brick shows depending on what covers its studs and underside, how
 * bricks share these meshes through the cache, and how hover and hold colours reach the renderer.
 * Most tests place bricks with the fixture, run the scene with Step, and then compare the mesh
 * key, the cache or the frame recorded by the null back end. A key is the brick type, then one
 * letter per stud (Y covered, N open), then "-bottomcovered" when the underside rests on a brick
 * or the floor. In performance mode the key is only the type and "perfmode".
 */
#include <gtest/gtest.h>

#include "assets/brick_shape.h"
#include "catalogue/modular_brick_objects.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "tests/world/brick_world_fixture.h"

namespace tessellon::testing {
namespace {

using GeometryTest = BrickWorldTest;

// Which studs of the brick the drawn mesh shows: for each male connector, whether geometry
// rises above the top surface at that stud, seen in the frame the null back end recorded.
std::string DrawnStuds(const NullRenderBackend& backend, GameObject* brick) {
    const BrickShape* shape = FindBrickShape(BrickWorldTest::Attach(brick).normalPrefabName);
    for (const auto& draw : backend.lastFrame().draws) {
        GameObject* model = draw.object.Get();
        // The frame holds the draws of all bricks; only a model directly under this brick counts.
        if (!model || model->transform().parent() != &brick->transform()) continue;
        std::string studs;
        // The body is centred on the origin, so its top lies half its height up.
        const float top = shape->bodyHeight * 0.5f;
        for (const MaleConnectorShape& stud : shape->maleConnectors) {
            bool shown = false;
            for (const glm::vec3& p : draw.mesh->positions) {
                // Mesh positions are in model units; the scale brings them to the units of the
                // shape's connectors.
                const glm::vec3 w = p * brick::ModelScale;
                // The small margin keeps the vertices of the flat top itself from passing as a
                // stud. The window of 0.4 P to each side is less than half of P, so the windows of
                // studs P apart do not overlap and a neighbour's vertices are not counted.
                if (w.y > top + 0.002f &&
                    std::abs(w.x - stud.position.x) < 0.4f * BrickWorldTest::P &&
                    std::abs(w.z - stud.position.z) < 0.4f * BrickWorldTest::P) {
                    shown = true;
                    break;
                }
            }
            studs += shown ? 'S' : '-';
        }
        return studs;
    }
    return "not drawn";
}

TEST_F(GeometryTest, KeysFollowTheCoveringOfStudsAndUnderside) {
    GameObject* floor = Place("floor", "2x2", {0, FloorBrickY, 0});
    GameObject* middle = Place("middle", "2x2", {0, FloorBrickY + Layer, 0});
    // Shifted by half of P towards negative z, the 1x2 covers one row of the brick below. That row
    // comes first in the key, so the middle brick reads YYNN.
    GameObject* top = Place("top", "1x2", {0, FloorBrickY + 2 * Layer, -P / 2});
    GameObject* floating = Place("floating", "2x2", {1, 0.5f, 1});
    GameObject* beside = Place("beside", "2x2", {2 * P, FloorBrickY, 0});
    Step();
    EXPECT_EQ(ShownMesh(floor), "2x2YYYY-bottomcovered");
    // Its two front studs are under the 1x2; it rests on the floor brick.
    EXPECT_EQ(ShownMesh(middle), "2x2YYNN-bottomcovered");
    EXPECT_EQ(ShownMesh(top), "1x2NN-bottomcovered");
    // Nothing touches this brick above or below, so its key has neither a Y nor the suffix.
    EXPECT_EQ(ShownMesh(floating), "2x2NNNN");
    // A brick standing beside covers nothing.
    EXPECT_EQ(ShownMesh(beside), "2x2NNNN-bottomcovered");
    // The middle brick has the "-bottomcovered" suffix as well, so the key alone cannot tell the
    // floor from a brick underneath; IsOnCarpet can.
    EXPECT_TRUE(Attach(floor).IsOnCarpet());
    EXPECT_FALSE(Attach(middle).IsOnCarpet());
    EXPECT_FALSE(Attach(floating).IsOnCarpet());
}

TEST_F(GeometryTest, MeshesAreSharedByKeyAndTheFloorAndACoveredUndersideShareOne) {
    GameObject* a = Place("a", "2x2", {0, FloorBrickY, 0});
    GameObject* b = Place("b", "2x2", {1, FloorBrickY, 0});
    GameObject* lifted = Place("lifted", "2x2", {3, 0.5f, 0});
    // One layer below the lifted brick, it covers that brick's underside while its own four studs
    // are covered in turn. It hangs above the floor, so its own key has no suffix.
    GameObject* support = Place("support", "2x2", {3, 0.5f - Layer, 0});
    Step();
    auto meshOf = [](GameObject* brick) {
        return Attach(brick).combinedModel->GetComponent<MeshFilter>()->sharedMesh;
    };
    EXPECT_EQ(meshOf(a), meshOf(b));
    // One brick stands on the floor and the other on a brick, yet both have the key
    // "2x2NNNN-bottomcovered" and so the same mesh object.
    EXPECT_EQ(meshOf(a), meshOf(lifted));
    EXPECT_EQ(ShownMesh(support), "2x2YYYY");
    EXPECT_EQ(meshCache->Get("2x2NNNN-bottomcovered"), meshOf(a));
    // One material per distinct mesh.
    EXPECT_EQ(Attach(a).renderQueue, Attach(b).renderQueue);
    EXPECT_NE(Attach(a).renderQueue, Attach(support).renderQueue);
}

// The parts each situation draws, told apart by their triangle counts (optimising keeps
// every triangle).
TEST_F(GeometryTest, TheFloorKeepsTubesUnderAFlatBodyWhileACoveredUndersideHasNone) {
    auto* objects = ModularBrickObjects::GetInstance();
    GameObject* model = objects->GetModularModel("2x2");
    ASSERT_NE(model, nullptr);
    const size_t tubes =
        FirstMeshUnder(model->transform().Find("Tubes")->gameObject())->TriangleCount();
    const size_t hollowBody = objects->GetHollowMesh("2x2")->TriangleCount();
    const size_t flatBody = objects->GetSolidMesh("2x2")->TriangleCount();
    const size_t stud = objects->GetStudMesh("2x2")->TriangleCount();
    // With no triangles in the tubes, the sums with and without them would be equal and the checks
    // below would prove nothing.
    ASSERT_GT(tubes, 0u);

    GameObject* floating = Place("floating", "2x2", {0, 0.5f, 0});
    GameObject* floor = Place("floor", "2x2", {1, FloorBrickY, 0});
    Step();
    auto triangles = [](GameObject* brick) {
        return Attach(brick).combinedModel->GetComponent<MeshFilter>()->sharedMesh->TriangleCount();
    };
    // All four studs are open on both bricks, so the sums differ only in the body: hollow when the
    // underside is visible, flat on the floor.
    EXPECT_EQ(triangles(floating), 4 * stud + tubes + hollowBody);
    EXPECT_EQ(triangles(floor), 4 * stud + tubes + flatBody);

    // Built first for a covered underside, the same key has no tubes, and then the floor brick
    // shows that mesh too.
    meshCache->Clear();
    // The cache is empty now, so this brick is the one that fills the shared key, and it does so
    // without tubes.
    GameObject* lifted = Place("lifted", "2x2", {3, 0.5f, 0});
    Place("support", "2x2", {3, 0.5f - Layer, 0});
    Step();
    EXPECT_EQ(ShownMesh(lifted), "2x2NNNN-bottomcovered");
    EXPECT_EQ(triangles(lifted), 4 * stud + flatBody);
    // Clearing the cache does not change the mesh the floor brick already shows; it has to look
    // its key up again to get the one built for the lifted brick.
    Attach(floor).RecalculateRenderedGeometry();
    EXPECT_EQ(triangles(floor), 4 * stud + flatBody);
}

TEST_F(GeometryTest, PerformanceModeShowsOnlyTheFlatBodyWhateverTheNeighbours) {
    perfMode = true;
    // Outside performance mode these two would have different keys, YYYY for the lower brick and
    // NNNN for the upper one.
    GameObject* below = Place("below", "2x2", {0, FloorBrickY, 0});
    GameObject* above = Place("above", "2x2", {0, FloorBrickY + Layer, 0});
    Step(2);
    EXPECT_EQ(ShownMesh(below), "2x2perfmode");
    EXPECT_EQ(ShownMesh(above), "2x2perfmode");
    // Nothing stands on the upper brick, so its studs are missing because of the mode and not
    // because they are covered.
    EXPECT_EQ(DrawnStuds(*drawn, above), "----");
}

TEST_F(GeometryTest, ChangingThePerformanceModeRebuildsEveryStoredBrickOnce) {
    GameObject* a = Place("a", "2x2", {0, FloorBrickY, 0});
    GameObject* b = Place("b", "1x4", {1, FloorBrickY, 0});
    Step();
    const auto before = meshCache->meshes().size();
    // With the mode unchanged, the rebuild must end with as many meshes as before.
    meshCache->ClearCacheAndRecalculateMeshes(false);
    EXPECT_EQ(meshCache->meshes().size(), before);

    perfMode = true;
    meshCache->ClearCacheAndRecalculateMeshes(true);
    EXPECT_TRUE(meshCache->perfMode());
    // The comparison is exact, so a key left over from the normal mode would fail it. It also
    // relies on the cache iterating in key order, since the 2x2 was placed first.
    std::vector<std::string> keys;
    for (const auto& [key, mesh] : meshCache->meshes()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"1x4perfmode", "2x2perfmode"}));
    EXPECT_EQ(ShownMesh(a), "2x2perfmode");
    EXPECT_EQ(ShownMesh(b), "1x4perfmode");
}

TEST_F(GeometryTest, AHeldBrickKeepsItsMesh) {
    // The brick is instantiated directly instead of through Place, so it is not one of the placed
    // bricks.
    GameObject* held = scene.Instantiate("2x2", glm::vec3(0, 1, 0), glm::quat(1, 0, 0, 0));
    ASSERT_NE(held, nullptr);
    held->AddComponent<NetworkedObject>();
    auto* filter = Attach(held).combinedModel->GetComponent<MeshFilter>();
    const auto complete = filter->sharedMesh;
    Attach(held).RecalculateRenderedGeometry();
    EXPECT_EQ(filter->sharedMesh, complete);
    // The mesh pointer could also stay the same after a needless build; the empty cache shows that
    // nothing was built.
    EXPECT_TRUE(meshCache->meshes().empty());
}

TEST_F(GeometryTest, HoverColourStepsTowardsTheMiddle) {
    struct Case {
        Color32 color;
        Color32 hover;
    };
    // All three channels move by 20 in one direction, chosen for the colour as a whole: (100, 100,
    // 100) goes up, while (101, 100, 100) goes down in every channel. One bright channel does not
    // decide it: (250, 10, 0) still goes up, and its 270 is clamped to 255. The hover colour is
    // opaque even when the source alpha is 7.
    for (const Case& c : std::vector<Case>{{{255, 255, 255, 255}, {235, 235, 235, 255}},
                                           {{0, 0, 0, 255}, {20, 20, 20, 255}},
                                           {{100, 100, 100, 255}, {120, 120, 120, 255}},
                                           {{101, 100, 100, 7}, {81, 80, 80, 7}},
                                           {{250, 10, 0, 255}, {255, 30, 20, 255}}}) {
        EXPECT_EQ(BrickAttach::HoverColorOf(c.color), c.hover)
            << int(c.color.r) << "," << int(c.color.g) << "," << int(c.color.b);
    }
}

TEST_F(GeometryTest, HoverAndHoldShowTheHoverColourOnTheRenderer) {
    GameObject* brick = Place("b", "2x2", {0, FloorBrickY, 0});
    Attach(brick).SetColor({255, 255, 255, 255});
    auto shownColor = [&] {
        MaterialPropertyBlock block;
        Attach(brick).meshRenderer->GetPropertyBlock(block);
        return block.GetColor("_Color")->ToColor32();
    };
    EXPECT_EQ(shownColor(), Color32(255, 255, 255, 255));
    // The second argument picks the hand, true for the left. Each hand is tracked by itself, so
    // the colour returns only when both have left.
    Attach(brick).SetHovered(true, true);
    Attach(brick).SetHovered(true, false);
    EXPECT_EQ(shownColor(), Color32(235, 235, 235, 255));
    Attach(brick).SetHovered(false, true);
    EXPECT_EQ(shownColor(), Color32(235, 235, 235, 255)) << "the right hand still hovers";
    Attach(brick).SetHovered(false, false);
    EXPECT_EQ(shownColor(), Color32(255, 255, 255, 255));
    Attach(brick).SetHeld(true);
    EXPECT_EQ(shownColor(), Color32(235, 235, 235, 255));
    MaterialPropertyBlock block;
    Attach(brick).meshRenderer->GetPropertyBlock(block);
    // The colour shares its property block with the texture offset, so writing a colour must not
    // lose the offset.
    EXPECT_EQ(block.GetFloat(ShaderProperty::TexOffset()), Attach(brick).texOffset);
}

// A hover that is already shown changes nothing: the renderer is not written again. Seen
// through a mark left on the renderer between two equal calls, which a second write would
// overwrite.
TEST_F(GeometryTest, HoveringTwiceUpdatesTheRendererOnce) {
    GameObject* brick = Place("b", "2x2", {0, FloorBrickY, 0});
    Attach(brick).SetColor({255, 255, 255, 255});
    MeshRenderer& renderer = *Attach(brick).meshRenderer;
    auto shownColor = [&] {
        MaterialPropertyBlock block;
        renderer.GetPropertyBlock(block);
        return block.GetColor("_Color")->ToColor32();
    };
    // The mark is neither the brick's white nor its hover colour (235, 235, 235), so either one
    // written over it shows.
    const Color32 mark(1, 2, 3, 255);
    auto leaveMark = [&] {
        MaterialPropertyBlock block;
        // Reading the block first keeps its other properties; only the colour is replaced.
        renderer.GetPropertyBlock(block);
        block.SetColor("_Color", mark.ToColor());
        renderer.SetPropertyBlock(block);
    };
    // Within this test the struct hides the fixture's Step(), which is not called here.
    struct Step {
        bool hovered;
        bool left;
        bool writes;
    };
    // A write is expected whenever either hand's state changes, even if the colour stays the same,
    // as when the right hand joins the left. The hover state carries over from one row to the
    // next, so the order of the rows matters.
    const Step steps[] = {
        {true, true, true},  {true, true, false},   // the same hand again
        {true, false, true}, {true, false, false},  // the other hand joins, then again
        {false, true, true}, {false, true, false}, {false, false, true}, {false, false, false},
    };
    for (const Step& step : steps) {
        leaveMark();
        Attach(brick).SetHovered(step.hovered, step.left);
        EXPECT_EQ(shownColor() != mark, step.writes)
            << "hovered " << step.hovered << " left " << step.left;
    }
}

TEST_F(GeometryTest, AColourWithoutAModelIsRefused) {
    GameObject* brick = Place("b", "2x2", {0, FloorBrickY, 0});
    Attach(brick).model = nullptr;
    Attach(brick).SetColor({1, 2, 3, 255});
    EXPECT_TRUE(log.Contains("There should be a model on this object"));
    // The refused colour must not be stored either: the brick keeps the white it had.
    EXPECT_EQ(Attach(brick).Color(), Color32(255, 255, 255, 255));
}

// A small wall from records, as the room download delivers them: two courses of 2x4 bricks
// in running bond on the floor and a 1x2 on top. Then the second pass, and the frame as drawn.
TEST_F(GeometryTest, AWallFromRecordsDrawsOnlyTheStudsThatShow) {
    const float y0 = FloorBrickY;
    std::vector<Brick> records = {
        Record("c1-a", "4x2", {0, y0, 0}),
        Record("c1-b", "4x2", {4 * P, y0, 0}),
        Record("c2-a", "4x2", {2 * P, y0 + Layer, 0}),
        Record("cap", "1x2", {3 * P, y0 + 2 * Layer, -P / 2}),
    };
    // Nothing may be cached while this is set. Before c2-a exists, c1-a would get the key of a
    // brick with eight open studs, and the count of four meshes at the end leaves no room for it.
    loading = true;
    for (const auto& record : records) {
        ASSERT_NE(PlacedBrickCreator::CreateFromBrickObject(record, false), nullptr);
    }
    loading = false;
    // A brick created early could not see those placed after it: c1-a came before c2-a, which
    // covers half its studs. This pass therefore runs only once the whole wall stands.
    for (const auto& record : records) {
        Attach(store->Get(record.uuid)).RecalculateEnabledConnectors();
        Attach(store->Get(record.uuid)).RecalculateRenderedGeometry();
    }
    Step();
    EXPECT_TRUE(sounds->played.empty());
    // Studs in connector order: x = 0..3 along the brick, front row (z = 0) first.
    EXPECT_EQ(DrawnStuds(*drawn, store->Get("c1-a")), "SS--SS--");
    // In units of P, c1-b has stud columns at x = 2.5 to 5.5 and c2-a covers 0.5 to 3.5, so the
    // first two columns vanish in both rows. On c1-a, with columns at -1.5 to 1.5, it is the last
    // two.
    EXPECT_EQ(DrawnStuds(*drawn, store->Get("c1-b")), "--SS--SS");
    // The cap covers x = 2.5 and 3.5 in one row only, which are the third and fourth studs of
    // c2-a.
    EXPECT_EQ(DrawnStuds(*drawn, store->Get("c2-a")), "SS--SSSS");
    EXPECT_EQ(DrawnStuds(*drawn, store->Get("cap")), "SS");
    // The key mirrors the drawing: an N for each S and a Y for each dash.
    EXPECT_EQ(ShownMesh(store->Get("c2-a")), "4x2NNYYNNNN-bottomcovered");
    EXPECT_EQ(ShownMesh(store->Get("c1-a")), "4x2NNYYNNYY-bottomcovered");
    // Covered connectors switched their volumes off, the others stay on: in the records, and in
    // the objects made from them.
    const auto& c1aRecords = Attach(store->Get("c1-a"));
    // Stud 2 is the first Y in the key of c1-a and stud 0 an open one; the same two are checked on
    // the connector objects below.
    EXPECT_FALSE(c1aRecords.ConnectorVolumeEnabled(false, 2));
    EXPECT_TRUE(c1aRecords.ConnectorVolumeEnabled(false, 0));
    const auto& c1a = WithConnectorObjects(store->Get("c1-a"));
    EXPECT_FALSE(c1a.maleConnectorScripts[2]->volume()->enabled());
    EXPECT_TRUE(c1a.maleConnectorScripts[0]->volume()->enabled());
    // Three distinct meshes for the three courses' patterns plus the cap.
    EXPECT_EQ(meshCache->meshes().size(), 4u);
}

}  // namespace
}  // namespace tessellon::testing
