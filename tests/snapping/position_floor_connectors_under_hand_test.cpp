// The floor connectors follow the hand on the stud grid, toward zero.
#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "snapping/align_to_brick_grid.h"
#include "snapping/lego_connector_script.h"
#include "snapping/position_floor_connectors_under_hand.h"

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

}  // namespace
}  // namespace tessellon::testing
