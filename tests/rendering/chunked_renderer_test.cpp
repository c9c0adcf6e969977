// The chunked render distance over real placed bricks: chunk coords, renderers by distance,
// connectors by range, the work queue of 30 bricks a frame, re-filing on a new render distance,
// destroyed bricks, and the slider's label.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/widgets.h"
#include "rendering/chunked_brick_filing.h"
#include "rendering/chunked_renderer.h"
#include "rendering/update_render_distance_slider_text.h"
#include "tests/world/brick_world_fixture.h"

namespace tessellon {
namespace {

using Coord = ChunkedRenderer::Coord;

class ChunkedRendererTest : public testing::BrickWorldTest {
protected:
    ChunkedRendererTest() {
        head = scene.CreateGameObject("Head");
        GameObject* centre = scene.CreateGameObject("ChunkCentre");
        GameObject* go = scene.CreateGameObject("ChunkedRenderer");
        go->SetTag(std::string(ChunkedRenderer::Tag));
        chunked = go->AddComponent<ChunkedRenderer>();
        chunked->chunkingCenterPointTransform = &centre->transform();
        chunked->playerHeadTransform = &head->transform();
        chunked->chunkSize = 2.0f;
        chunked->RenderDistanceSet(10);
        Step();
    }

    // A placed brick that files itself when it starts, as the placed templates' copies do.
    GameObject* Filed(const std::string& uuid, float x, float z) {
        GameObject* brick = Place(uuid, "1x1", {x, FloorBrickY, z}, false);
        AddPlacedBrickRendering(*brick, false);
        return brick;
    }

    static bool Drawn(GameObject* brick) { return Attach(brick).meshRenderer->enabled(); }
    static bool ConnectorsOn(GameObject* brick) {
        return !Attach(brick).ConnectorOutOfRenderDistance(false, 0);
    }

    GameObject* head = nullptr;
    ChunkedRenderer* chunked = nullptr;
};

TEST_F(ChunkedRendererTest, ChunkCoordsTruncateTowardZeroAroundTheCentre) {
    // Render distance 10 lays coords 0..9 around the centre; chunks are 2 wide.
    struct Case {
        float x, z;
        Coord coord;
    };
    for (const Case& c : std::vector<Case>{{0.0f, 0.0f, {5, 5}},
                                           {1.9f, -0.1f, {5, 4}},
                                           {-9.9f, 9.9f, {0, 9}},
                                           // Below the grid's origin: -0.25 and -0.95 cut to 0.
                                           {-10.5f, -11.9f, {0, 0}},
                                           {-12.5f, 30.0f, {-1, 20}}}) {
        EXPECT_EQ(chunked->GetChunkFromPosition({c.x, 55.0f, c.z}), c.coord) << c.x << "," << c.z;
    }
    EXPECT_EQ(chunked->GetCenterOfChunk({5, 4}), glm::vec3(1.0f, 0.0f, -1.0f));
    chunked->RenderDistanceSet(21);
    EXPECT_TRUE(chunked->uncappedRenderDistance());
    EXPECT_EQ(chunked->GetChunkFromPosition({0.0f, 0.0f, 0.0f}), (Coord{10, 10}));
}

TEST_F(ChunkedRendererTest, RenderersFollowTheDistanceInWorldUnitsUnlessUnlimited) {
    GameObject* near = Filed("near", 1.0f, 1.0f);
    GameObject* far = Filed("far", 13.0f, 1.0f);
    Step();
    // Chunk centres at about 1.4 m and 13 m: the setting 10 is compared in metres.
    EXPECT_TRUE(Drawn(near));
    EXPECT_FALSE(Drawn(far));
    head->transform().SetPosition({12.0f, 1.6f, 0.0f});
    Step();
    EXPECT_FALSE(Drawn(near));
    EXPECT_TRUE(Drawn(far));
    chunked->RenderDistanceSet(21);
    head->transform().SetPosition({500.0f, 1.6f, 0.0f});
    Step();
    EXPECT_TRUE(Drawn(near));
    EXPECT_TRUE(Drawn(far));
}

TEST_F(ChunkedRendererTest, ConnectorsAreOnWithinThePlayerScaleRoundedUpInChunks) {
    chunked->RenderDistanceSet(21);
    // The head's chunk spans -1..1 m; a brick in its row at 1 to 6 chunks away.
    std::vector<GameObject*> bricks;
    for (int k = 1; k <= 6; ++k) {
        bricks.push_back(Filed("b" + std::to_string(k), 2.0f * float(k), 0.0f));
    }
    struct Case {
        float scale;
        int onUpTo;
    };
    for (const Case& c : std::vector<Case>{{1.0f, 1}, {0.15f, 1}, {1.5f, 2}, {5.0f, 5}}) {
        chunked->playerScale = c.scale;
        Step(4);  // the queue needs a few frames
        for (int k = 1; k <= 6; ++k) {
            EXPECT_EQ(ConnectorsOn(bricks[std::size_t(k - 1)]), k <= c.onUpTo)
                << "scale " << c.scale << ", " << k << " chunks away";
        }
    }
    // The volume itself follows: off when out of range, whatever its cover, and so does a
    // volume made afterwards from the records.
    EXPECT_FALSE(WithConnectorObjects(bricks[5]).maleConnectorScripts.front()->volume()->enabled());
    EXPECT_TRUE(WithConnectorObjects(bricks[0]).maleConnectorScripts.front()->volume()->enabled());
}

TEST_F(ChunkedRendererTest, ABrickFiledIntoAnOffChunkIsSwitchedOffAtOnce) {
    GameObject* first = Filed("first", 15.0f, 15.0f);
    Step(2);
    EXPECT_FALSE(Drawn(first));
    EXPECT_FALSE(ConnectorsOn(first));
    GameObject* second = Filed("second", 15.5f, 15.5f);
    Step();  // it files itself when it starts
    EXPECT_FALSE(Drawn(second));
    Step();
    EXPECT_FALSE(ConnectorsOn(second));
}

TEST_F(ChunkedRendererTest, TheQueueWorksOffThirtyBricksAFrameInOrder) {
    chunked->SetEnabled(false);  // as during a room download: filed, nothing worked off
    std::vector<GameObject*> bricks;
    for (int i = 0; i < 70; ++i) {
        bricks.push_back(Filed("q" + std::to_string(i), 40.0f + float(i % 2), 0.5f));
    }
    Step();
    EXPECT_EQ(chunked->workQueueSize(), 70u);
    chunked->SetEnabled(true);
    // The first pass switches the far chunk's connectors off: 70 more tasks behind the first.
    Step();
    EXPECT_EQ(chunked->workQueueSize(), 110u);
    Step(3);
    EXPECT_EQ(chunked->workQueueSize(), 20u);
    // A chunk queues its bricks last to first.
    EXPECT_FALSE(ConnectorsOn(bricks[69]));
    EXPECT_TRUE(ConnectorsOn(bricks[0])) << "its off task is still queued";
    Step();
    EXPECT_EQ(chunked->workQueueSize(), 0u);
    EXPECT_FALSE(ConnectorsOn(bricks[0]));
}

TEST_F(ChunkedRendererTest, ANewRenderDistanceRefilesBricksWhereTheyAreNow) {
    GameObject* brick = Filed("moved", 1.0f, 1.0f);
    Step();
    const Coord before = chunked->GetChunkFromPosition({1.0f, 0.0f, 1.0f});
    ASSERT_NE(chunked->ChunkAt(before), nullptr);
    ASSERT_EQ(chunked->ChunkAt(before)->_bricks.size(), 1u);
    brick->transform().SetPosition({7.0f, FloorBrickY, 1.0f});
    Step();
    EXPECT_EQ(chunked->ChunkAt(before)->_bricks.size(), 1u) << "not moved until a rebuild";
    chunked->RenderDistanceSet(12);
    const Coord after = chunked->GetChunkFromPosition({7.0f, 0.0f, 1.0f});
    ASSERT_EQ(chunked->chunks().size(), 1u);
    ASSERT_NE(chunked->ChunkAt(after), nullptr);
    EXPECT_EQ(chunked->ChunkAt(after)->_bricks.size(), 1u);
}

TEST_F(ChunkedRendererTest, DestroyedBricksAreDroppedWithoutAnError) {
    GameObject* kept = Filed("kept", 1.0f, 1.0f);
    GameObject* gone = Filed("gone", 1.5f, 1.0f);
    Step();
    const Coord coord = chunked->GetChunkFromPosition({1.0f, 0.0f, 1.0f});
    scene.Destroy(gone);
    Step();
    head->transform().SetPosition({100.0f, 0.0f, 0.0f});
    Step();
    EXPECT_EQ(chunked->ChunkAt(coord)->_bricks.size(), 1u);
    EXPECT_FALSE(Drawn(kept));
    chunked->RenderDistanceSet(10);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(log.Count(LogLevel::Exception), 0);
}

TEST_F(ChunkedRendererTest, HeadBricksAreNotFiled) {
    GameObject* brick = Place("head", "1x1", {0, FloorBrickY, 0}, false);
    Attach(brick).isPlayerHead = true;
    AddPlacedBrickRendering(*brick, false);
    Step();
    EXPECT_TRUE(chunked->chunks().empty());
}

TEST(UpdateRenderDistanceSliderText, LabelsReadChunksOrUnlimited) {
    Scene scene;
    auto* label = scene.CreateGameObject("label")->AddComponent<Text>();
    auto* component =
        scene.CreateGameObject("slider")->AddComponent<UpdateRenderDistanceSliderText>();
    component->sliderLabel = label;
    for (const auto& [value, text] : std::vector<std::pair<float, std::string>>{
             {1.0f, "1 chunk"}, {2.0f, "2 chunks"}, {10.9f, "10 chunks"}, {21.0f, "Unlimited"}}) {
        component->SliderValueSet(value);
        EXPECT_EQ(label->text(), text);
    }
}

}  // namespace
}  // namespace tessellon
