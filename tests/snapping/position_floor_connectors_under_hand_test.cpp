// The floor connectors follow the hand on the stud grid, toward zero.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "snapping/align_to_brick_grid.h"
#include "snapping/brick_attach.h"
#include "snapping/lego_connector_script.h"
#include "snapping/position_floor_connectors_under_hand.h"
#include "snapping/show_snappable_brick_positions.h"
#include "tests/snapping/hands_fixture.h"

namespace tessellon::testing {
namespace {

constexpr float I = PositionFloorConnectorsUnderHand::_connectorInterval;

TEST(PositionFloorConnectorsUnderHandTest, TheGridLineTowardZeroAtFloorHeight) {
    struct Case {
        glm::vec3 hand;
        glm::vec3 patch;
    };
    for (const Case c :
         {Case{{0.1f, 1.2f, 0.1f}, {I, 0, I}}, Case{{-0.1f, 0.8f, -0.1f}, {-I, 0, -I}},
          Case{{0.03f, 1, -0.03f}, {0, 0, 0}},
          Case{{3 * I + 0.001f, 1, -2 * I - 0.001f}, {3 * I, 0, -2 * I}}}) {
        SCOPED_TRACE(c.hand.x);
        Scene scene;
        GameObject* hand = scene.CreateGameObject("Hand");
        hand->transform().SetPosition(c.hand);
        GameObject* patch = scene.CreateGameObject("FloorConnectors");
        // The hand is set before the first frame, since it is the frame that moves the patch.
        patch->AddComponent<PositionFloorConnectorsUnderHand>()->hand = &hand->transform();
        scene.Frame(0.01f);
        const glm::vec3 at = patch->transform().position();
        EXPECT_NEAR(at.x, c.patch.x, 1e-6f);
        EXPECT_EQ(at.y, 0.0f);
        EXPECT_NEAR(at.z, c.patch.z, 1e-6f);
    }
}

TEST(AlignToBrickGridTest, PutsTheFirstConnectorOnTheGridAndSaysSo) {
    LogCapture log;
    Scene scene;
    GameObject* object = scene.CreateGameObject("Wall");
    auto* align = object->AddComponent<AlignToBrickGrid>();
    // The flag is a request for one alignment: the next frame acts on it and clears it, even when
    // there is nothing to align. Each round below has to set it again.
    align->align = true;
    scene.Frame(0.01f);
    EXPECT_TRUE(log.Contains("Object has no connectors, so we cannot align it."));
    EXPECT_FALSE(align->align);

    GameObject* connector = scene.CreateGameObject("Stud", &object->transform());
    connector->AddComponent<LegoConnectorScript>();
    // Half a stud: the half goes to the even grid number, 0.
    connector->transform().SetLocalPosition(glm::vec3(0.5f * AlignToBrickGrid::X_BRICK_INTERVAL,
                                                      3.2f * AlignToBrickGrid::Y_BRICK_INTERVAL,
                                                      -1.2f * AlignToBrickGrid::Z_BRICK_INTERVAL));
    align->align = true;
    scene.Frame(0.01f);
    // In intervals the stud stood at (0.5, 3.2, -1.2) and goes to (0, 3, -1). The object itself is
    // moved and the stud goes along as its child, which is why the object is put back to the
    // origin further down.
    const glm::vec3 p = connector->transform().position();
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 3 * AlignToBrickGrid::Y_BRICK_INTERVAL, 1e-4f);
    EXPECT_NEAR(p.z, -1 * AlignToBrickGrid::Z_BRICK_INTERVAL, 1e-4f);
    EXPECT_TRUE(log.Contains("Aligned object with grid"));
    EXPECT_TRUE(log.Contains("Objects grid position is (0,3,-1)"));

    // On the grid exactly: nothing moves.
    object->transform().SetPosition({0, 0, 0});
    connector->transform().SetLocalPosition({0, 0, 0});
    align->align = true;
    scene.Frame(0.01f);
    EXPECT_TRUE(log.Contains("Object already aligned"));
    EXPECT_EQ(object->transform().position(), glm::vec3(0.0f));
}

TEST_F(HandsTest, APlacedBrickIsAlignedByItsFirstStudThoughItKeepsItsConnectorsAsRecords) {
    LogCapture log;
    GameObject* brick = Place("b", "2x2", {0.3f * AlignToBrickGrid::X_BRICK_INTERVAL, 1.0f, 0.0f});
    ASSERT_NE(brick, nullptr);
    // With connector objects present, the alignment could find a stud without asking the records.
    ASSERT_FALSE(brick->GetComponent<BrickAttach>()->HasConnectorObjects());
    auto* align = brick->AddComponent<AlignToBrickGrid>();
    align->align = true;
    Step();
    EXPECT_FALSE(log.Contains("Object has no connectors, so we cannot align it."));
    const glm::vec3 stud = brick->GetComponent<BrickAttach>()->ConnectorPosition(false, 0);
    // std::remainder gives the signed distance to the nearest multiple, so a stud a hair below a
    // grid line gives nearly 0, where fmod would give nearly a whole interval.
    EXPECT_NEAR(std::remainder(stud.x, AlignToBrickGrid::X_BRICK_INTERVAL), 0.0f, 1e-4f);
    EXPECT_NEAR(std::remainder(stud.y, AlignToBrickGrid::Y_BRICK_INTERVAL), 0.0f, 1e-4f);
}

// Read fills this from the answer to the release command, by the names given in Fields. The
// defaults make a missing value show: snapped stays false and pos stays empty, so its size is
// checked before it is indexed.
struct Landed {
    bool snapped = false;
    std::vector<float> pos;
    template <class V>
    void Fields(V& v) {
        v("snapped", snapped);
        v("pos", pos);
    }
};

using FloorPatchTest = HandsTest;

TEST_F(FloorPatchTest, ABrickLoweredToTheFloorWhereverTheHandIsSnapsOntoTheGrid) {
    Join();
    // A brick's position is its middle, so at rest it is half a layer above the floor's surface.
    const float onFloor = brick::FloorSurfaceY + brick::BrickLayer * 0.5f;
    // One place on each side of the origin in x, since rounding can go wrong for negative
    // positions alone.
    for (const glm::vec3 at : {glm::vec3(0.13f, 0, 0.41f), glm::vec3(-2.07f, 0, 3.3f)}) {
        SCOPED_TRACE(at.x);
        ASSERT_NE(Run("hold 2x2").find("held"), std::string::npos);
        // Stops 6 mm above the resting height, so the height checked after the release comes from
        // the snap and not from the hand.
        MoveHand({at.x, onFloor + 0.006f, at.z});
        Step(2);
        EXPECT_TRUE(Held()->GetComponent<ShowSnappableBrickPositions>()->isGhostVisible());
        const Landed landed = Read<Landed>(Run("release"));
        ASSERT_TRUE(landed.snapped);
        ASSERT_EQ(landed.pos.size(), 3u);
        EXPECT_NEAR(landed.pos[1], onFloor, 1e-5f);
        // Its studs stand on the floor's grid through the world origin: a 2x2's middle is half
        // a stud off the grid lines.
        for (float v : {landed.pos[0], landed.pos[2]}) {
            // A middle at 2.5 pitches gives 2 and one at -0.5 gives -1, both whole. A middle
            // standing on a grid line would give a half and fail.
            const float cells = v / brick::StudPitch - 0.5f;
            EXPECT_NEAR(cells, std::round(cells), 1e-3f) << v;
        }
        // The snap may shift the brick to the grid, but by less than one stud.
        EXPECT_LT(std::abs(landed.pos[0] - at.x), brick::StudPitch);
    }
}

}  // namespace
}  // namespace tessellon::testing
