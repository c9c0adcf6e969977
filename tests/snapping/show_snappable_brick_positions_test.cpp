// The ghost of a held brick: where it stands while the brick is held, and that the brick lands
// exactly there.
#include <glm/geometric.hpp>

#include "common/project_layers.h"
#include "snapping/brick_attach_detector.h"
#include "snapping/show_snappable_brick_positions.h"
#include "tests/snapping/hands_fixture.h"

namespace tessellon::testing {
namespace {

constexpr const char* Base = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct Released {
    std::string uuid;
    bool snapped = false;
    std::vector<float> pos;
    std::vector<float> rot;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
        v("snapped", snapped);
        v("pos", pos);
        v("rot", rot);
    }
};
struct HeldAnswer {
    std::string uuid;
    template <class V>
    void Fields(V& v) {
        v("uuid", uuid);
    }
};

using GhostTest = HandsTest;

TEST_F(GhostTest, TheGhostStandsExactlyWhereTheBrickThenLands) {
    Join();
    Place(Base, "4x2", {0, 0, 0.5f});
    const std::string uuid = Read<HeldAnswer>(Run("hold 4x2")).uuid;
    GameObject* brick = Held();
    ASSERT_TRUE(brick);
    auto* preview = brick->GetComponent<ShowSnappableBrickPositions>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->enabled()) << "the grab switches the preview on";
    EXPECT_FALSE(preview->isGhostVisible()) << "nothing to snap to at the hand's rest";

    Run("hand 0.01 0.08 0.51 0 3 0");
    Step(2);
    ASSERT_TRUE(preview->isGhostVisible());
    Handle<GameObject> ghost = preview->currentGhostPrefab;
    ASSERT_TRUE(ghost);
    const glm::vec3 ghostAt = ghost->transform().position();
    const glm::quat ghostTurn = ghost->transform().rotation();
    // While held, the connectors sit on the held layer.
    auto* attach = brick->GetComponent<BrickAttach>();
    ASSERT_FALSE(attach->maleConnectors.empty());
    EXPECT_EQ(attach->maleConnectors[0]->layer(), HeldConnectorLayer);

    input->ClearHapticRequests();
    const Released landed = Read<Released>(Run("release"));
    ASSERT_TRUE(landed.snapped);
    EXPECT_EQ(landed.uuid, uuid);
    ASSERT_EQ(landed.pos.size(), 3u);
    ASSERT_EQ(landed.rot.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(landed.pos[i], ghostAt[i]) << i;
    const glm::quat landedTurn(landed.rot[3], landed.rot[0], landed.rot[1], landed.rot[2]);
    EXPECT_GT(std::abs(glm::dot(landedTurn, ghostTurn)), 1.0f - 1e-6f);

    Step();
    EXPECT_FALSE(ghost) << "the release takes the ghost away";
    // The snap is felt in the releasing hand.
    ASSERT_EQ(input->hapticRequests().size(), 1u);
    const HapticRequest& pulse = input->hapticRequests().front();
    EXPECT_EQ(pulse.hand, Hand::Right);
    EXPECT_FLOAT_EQ(pulse.frequency, 0.5f);
    EXPECT_FLOAT_EQ(pulse.amplitude, 0.5f);
    EXPECT_FLOAT_EQ(pulse.duration, 0.1f);
}

TEST_F(GhostTest, TheGhostGoesAwayTheFrameTheBrickCanNoLongerSnap) {
    Join();
    Place(Base, "4x2", {0, 0, 0.5f});
    Run("hold 4x2");
    GameObject* brick = Held();
    auto* preview = brick->GetComponent<ShowSnappableBrickPositions>();
    Run("hand 0.01 0.08 0.51");
    Step();
    ASSERT_TRUE(preview->isGhostVisible());
    Handle<GameObject> ghost = preview->currentGhostPrefab;

    // Carried away in one move: the next frame's preview finds no snap.
    Run("hand 0.5 1.0 1.5");
    EXPECT_FALSE(preview->isGhostVisible());
    EXPECT_FALSE(ghost);
    // Back over the base: a ghost again.
    Run("hand 0.01 0.08 0.51");
    EXPECT_TRUE(preview->isGhostVisible());

    // Let go where it cannot snap: the preview is off and its ghost gone, the connectors are
    // back on their resting layer.
    Run("hand 0.5 1.0 1.5");
    ghost = preview->currentGhostPrefab;
    const Released dropped = Read<Released>(Run("release"));
    EXPECT_FALSE(dropped.snapped);
    EXPECT_FALSE(preview->enabled());
    EXPECT_FALSE(preview->isGhostVisible());
    EXPECT_EQ(brick->GetComponent<BrickAttach>()->maleConnectors[0]->layer(), ConnectorLayer);
}

}  // namespace
}  // namespace tessellon::testing
