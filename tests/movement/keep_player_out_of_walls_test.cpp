// The head-in-brick guard: steps into bricks refused whole, a head caught in a brick pushed
// back in one frame, never through the floor nor into another brick; and none of it while the
// room allows moving through bricks.
#include "app/scene_building.h"
#include "platform/physics/box_collider.h"
#include "tests/movement/movement_fixture.h"

namespace tessellon::testing {
namespace {

class GuardTest : public MovementTest {
protected:
    void SetUp() override {
        Join();
        SetBlocked(true);
    }
    KeepPlayerOutOfWalls& guard() const { return *moving.keepPlayerOutOfWalls; }
    // A static box on the placed bricks' layer, as the physics world sees a placed brick.
    void Wall(const glm::vec3& centre, const glm::vec3& size) {
        GameObject* wall = MakeAt(scene, "Wall", centre);
        wall->SetLayer(PlacedLegoLayer);
        wall->AddComponent<BoxCollider>()->SetSize(size);
        walls.push_back(wall);
    }
    void ClearWalls() {
        for (GameObject* wall : walls) scene.Destroy(wall);
        walls.clear();
        Step();
    }
    std::vector<GameObject*> walls;
    Collider* probe[16] = {};
};

TEST_F(GuardTest, AStepIntoABrickIsRefusedWholeAndAllowedOnceTheRuleIsOff) {
    Wall({0.5f, 1.6f, 0.5f}, glm::vec3(0.2f));
    const glm::vec2 diagonal(0.7071f, 0.7071f);
    Hold(diagonal, {0, 0}, 1.0f);
    const glm::vec3 moved = root().position();
    EXPECT_GT(moved.x, 0.1f);
    EXPECT_LT(moved.x, 0.4f) << "stopped before the brick";
    EXPECT_FLOAT_EQ(moved.x, moved.z) << "the sideways part was refused with the rest";
    EXPECT_TRUE(guard().IsOutOfWall(head().position()));

    SetBlocked(false);
    EXPECT_TRUE(guard().wallClipAllowed());
    Hold(diagonal, {0, 0}, 1.0f);
    EXPECT_GT(root().position().x, 0.9f) << "through the brick";
}

TEST_F(GuardTest, AHeadCaughtInABrickIsPushedBackToWhereItWasFreeInOneFrame) {
    const glm::vec3 free = head().position();
    Step(3);
    // Another player's brick where the player then leans in.
    const glm::vec3 inside = free + glm::vec3(0, 0, 0.4f);
    Place("00000000-0000-4000-8000-000000000001", "2x2", inside);
    PutHeadAt(inside);
    EXPECT_NEAR(glm::distance(head().position(), free), 0.0f, 1e-4f);
    EXPECT_TRUE(guard().IsOutOfWall(head().position()));
}

TEST_F(GuardTest, APushNeverTakesTheHeadThroughTheFloorNorIntoAnotherBrick) {
    struct Case {
        const char* name;
        glm::vec3 step;       // from the last free position into a brick
        bool pushedTwoSteps;  // else it stays
    };
    const Case cases[] = {
        {"the free place is taken; two steps back is free", {0, 0, 0.3f}, true},
        {"the free place is taken; two steps back is under the floor", {0, 0.3f, 0}, false},
        {"the free place is taken and so is everything behind it", {0.3f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutHead({0, 0.3f, 0});
        root().SetPosition(glm::vec3(0.0f));
        Step(2);
        const glm::vec3 free = head().position();
        ASSERT_TRUE(guard().IsOutOfWall(free));
        // Someone builds where the player stands: nowhere free to go, so nothing moves.
        Wall(free, glm::vec3(0.1f));
        Step();
        EXPECT_NEAR(glm::distance(head().position(), free), 0.0f, 1e-4f);
        Wall(free + c.step, glm::vec3(0.1f));
        if (c.step.x != 0) Wall(free - 2.0f * c.step, {2.0f, 0.1f, 0.1f});
        PutHeadAt(free + c.step);
        const glm::vec3 expected = c.pushedTwoSteps ? free - c.step : free + c.step;
        EXPECT_NEAR(glm::distance(head().position(), expected), 0.0f, 1e-4f);
        EXPECT_GE(head().position().y, guard().minY);
        ClearWalls();
    }
}

TEST_F(GuardTest, WithMovingThroughBricksAllowedNothingIsTestedNorPushed) {
    SetBlocked(false);
    const glm::vec3 free = head().position();
    Wall(free + glm::vec3(0, 0, 0.4f), glm::vec3(0.2f));
    PutHeadAt(free + glm::vec3(0, 0, 0.4f));
    Step(3);
    EXPECT_NEAR(head().position().z, free.z + 0.4f, 1e-4f) << "left in the brick";
    EXPECT_TRUE(guard().IsHeadPositionAllowed(head().position()));
}

TEST_F(GuardTest, TheHeadsSizeGrowsWithThePlayer) {
    const glm::vec3 probe = head().position() + glm::vec3(0, 0, 1);
    Wall(probe + glm::vec3(0, 0, 0.45f), glm::vec3(0.2f));  // 0.35 from the probe's centre
    for (const auto& [step, out] : {std::pair{5, true}, std::pair{8, true}, std::pair{9, false}}) {
        moving.playerScale->SetScale(step);
        EXPECT_EQ(guard().IsOutOfWall(probe), out) << "step " << step;
    }
}

TEST_F(GuardTest, NeitherAHandNorTheBricksOfTheAvatarsOwnHeadAreWalls) {
    // The local avatar's head, built of placed bricks, follows the rig's head everywhere.
    ASSERT_GT(PhysicsWorld::Of(scene).OverlapSphere(head().position(), 0.12f, probe,
                                                    1u << PlacedLegoLayer),
              0);
    GameObject* hand = MakeAt(scene, "Hand", head().position() + glm::vec3(0, 0, 0.05f));
    hand->SetLayer(LegoLayer);
    hand->AddComponent<BoxCollider>()->SetSize(glm::vec3(0.1f));
    const glm::vec3 before = root().position();
    Step(5);
    EXPECT_EQ(root().position(), before);
    EXPECT_EQ(guard().contactCount(), 0u);
}

}  // namespace
}  // namespace tessellon::testing
