#include <algorithm>

#include "platform/engine/math.h"
#include "tests/platform/physics/physics_fixture.h"

namespace tessellon::testing {
namespace {

constexpr int Placed = 8;
constexpr int Loose = 9;

class QueryTest : public PhysicsTest {
protected:
    void SetUp() override {
        // Around the origin: a solid on each of two layers, a trigger, and a far solid.
        Box("placed", {0.3f, 0, 0}, glm::vec3(0.2f))->SetLayer(Placed);
        Box("loose", {-0.3f, 0, 0}, glm::vec3(0.2f))->SetLayer(Loose);
        Box("connector", {0, 0.3f, 0}, glm::vec3(0.2f), true)->SetLayer(Placed);
        Box("far", {5, 0, 0}, glm::vec3(0.2f))->SetLayer(Placed);
    }

    std::vector<std::string> BoxQuery(uint32_t mask, QueryTriggers triggers) {
        std::vector<Collider*> buffer(10);
        const int n =
            world.OverlapBox({0, 0, 0}, glm::vec3(0.5f), math::Identity, buffer, mask, triggers);
        return Names(buffer, n);
    }
    std::vector<std::string> SphereQuery(uint32_t mask, QueryTriggers triggers) {
        std::vector<Collider*> buffer(10);
        const int n = world.OverlapSphere({0, 0, 0}, 0.5f, buffer, mask, triggers);
        return Names(buffer, n);
    }
};

TEST_F(QueryTest, LayerMaskAndTriggersFilterEveryQuery) {
    using V = std::vector<std::string>;
    struct Case {
        uint32_t mask;
        QueryTriggers triggers;
        V expected;
    } cases[] = {
        {AllLayers, QueryTriggers::Collide, V{"connector", "loose", "placed"}},
        {AllLayers, QueryTriggers::Ignore, V{"loose", "placed"}},
        {Layers::Bit(Placed), QueryTriggers::Collide, V{"connector", "placed"}},
        {Layers::Bit(Placed), QueryTriggers::Ignore, V{"placed"}},
        {Layers::Bit(Loose), QueryTriggers::Ignore, V{"loose"}},
        {Layers::Bit(3), QueryTriggers::Collide, V{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxQuery(c.mask, c.triggers), c.expected) << "box, mask " << c.mask;
        EXPECT_EQ(SphereQuery(c.mask, c.triggers), c.expected) << "sphere, mask " << c.mask;
        const bool any = !c.expected.empty();
        EXPECT_EQ(world.CheckBox({0, 0, 0}, glm::vec3(0.5f), math::Identity, c.mask, c.triggers),
                  any);
        EXPECT_EQ(world.CheckSphere({0, 0, 0}, 0.5f, c.mask, c.triggers), any);
    }
}

TEST_F(QueryTest, AQuerySeesALayerChangedJustBefore) {
    GameObject* loose = scene.Find("loose");
    ASSERT_NE(loose, nullptr);
    loose->SetLayer(Placed);
    EXPECT_EQ(BoxQuery(Layers::Bit(Placed), QueryTriggers::Ignore),
              (std::vector<std::string>{"loose", "placed"}));
    loose->SetLayerRecursively(Loose);
    EXPECT_EQ(SphereQuery(Layers::Bit(Placed), QueryTriggers::Ignore),
              (std::vector<std::string>{"placed"}));
}

TEST_F(QueryTest, BufferLimitReportsOnlyTheFirstSlotsAndLeavesTheRest) {
    std::vector<Collider*> buffer(4, nullptr);
    EXPECT_EQ(world.OverlapBox({0, 0, 0}, glm::vec3(0.5f), math::Identity,
                               std::span<Collider*>(buffer.data(), 2)),
              2);
    EXPECT_NE(buffer[0], nullptr);
    EXPECT_NE(buffer[1], nullptr);
    EXPECT_NE(buffer[0], buffer[1]);
    EXPECT_EQ(buffer[2], nullptr) << "written past the span";

    Collider* sentinel = buffer[0];
    std::fill(buffer.begin(), buffer.end(), sentinel);
    EXPECT_EQ(world.OverlapSphere({5, 0, 0}, 0.3f, buffer), 1);
    EXPECT_EQ(buffer[0]->gameObject().name(), "far");
    EXPECT_EQ(buffer[1], sentinel) << "slots past the count must be left alone";
    EXPECT_EQ(world.OverlapSphere({5, 0, 0}, 0.3f, std::span<Collider*>()), 0);
}

TEST_F(QueryTest, BadShapesFindNothing) {
    std::vector<Collider*> buffer(4);
    EXPECT_EQ(world.OverlapBox({0, 0, 0}, {-1, 1, 1}, math::Identity, buffer), 0);
    EXPECT_EQ(world.OverlapBox({NAN, 0, 0}, glm::vec3(1), math::Identity, buffer), 0);
    EXPECT_EQ(world.OverlapSphere({0, 0, 0}, NAN, buffer), 0);
    EXPECT_FALSE(world.CheckSphere({0, 0, 0}, -1.0f));
}

TEST_F(PhysicsTest, QueriesSeeChangesMadeEarlierInTheSameFrame) {
    std::vector<Collider*> buffer(4);
    auto hitsAt = [&](glm::vec3 p) {
        return world.OverlapSphere(p, 0.05f, buffer, AllLayers, QueryTriggers::Collide);
    };
    GameObject* brick = Box("brick", {0, 0, 0}, glm::vec3(0.1f));
    EXPECT_EQ(hitsAt({0, 0, 0}), 1) << "created";

    brick->transform().SetPosition({2, 0, 0});
    EXPECT_EQ(hitsAt({0, 0, 0}), 0) << "moved away";
    EXPECT_EQ(hitsAt({2, 0, 0}), 1) << "moved here";

    // A child moves with its parent; re-parenting keeps the world pose.
    GameObject* holder = scene.CreateGameObject("holder");
    GameObject* child = Box("child", {0, 0, 0}, glm::vec3(0.1f), false, &holder->transform());
    holder->transform().SetPosition({0, 3, 0});
    EXPECT_EQ(hitsAt({0, 3, 0}), 1) << "child follows parent";
    child->transform().SetParent(&brick->transform(), false);
    EXPECT_EQ(hitsAt({0, 3, 0}), 0) << "re-parented";
    EXPECT_EQ(hitsAt({2, 0, 0}), 2);

    // Scale carries the size; rotation the shape.
    brick->transform().SetLocalScale(glm::vec3(10.0f));
    EXPECT_EQ(hitsAt({2.5f, 0, 0}), 2) << "scaled up, with the child";
    EXPECT_EQ(hitsAt({2.6f, 0, 0}), 0);

    brick->SetActive(false);
    EXPECT_EQ(hitsAt({2, 0, 0}), 0) << "deactivated with its child";
    brick->SetActive(true);
    EXPECT_EQ(hitsAt({2, 0, 0}), 2) << "active again";
    child->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_EQ(hitsAt({2, 0, 0}), 1) << "collider disabled";
    EXPECT_EQ(world.stats().colliders, 1) << "a disabled collider is not in the world";
}

TEST_F(PhysicsTest, OrientedQueryBoxMissesWhatOnlyItsBoundsReach) {
    Box("corner", {0.45f, 0, 0.45f}, glm::vec3(0.1f));
    std::vector<Collider*> buffer(4);
    // A long thin box turned away from the corner: its bounds cover the corner box, the box
    // itself does not. Turned towards it, it reaches it.
    EXPECT_EQ(world.OverlapBox({0, 0, 0}, {0.05f, 0.05f, 0.7f}, math::Euler(0, -45, 0), buffer), 0);
    EXPECT_EQ(world.OverlapBox({0, 0, 0}, {0.05f, 0.05f, 0.7f}, math::Euler(0, 45, 0), buffer), 1);
}

TEST_F(PhysicsTest, CollidersOfABodyAreFoundWhereTheBodyIs) {
    GameObject* brick = scene.CreateGameObject("brick");
    brick->AddComponent<Rigidbody>()->SetUseGravity(false);
    Box("part", {0, 0, 0.5f}, glm::vec3(0.1f), false, &brick->transform());
    brick->transform().SetPosition({1, 0, 0});
    std::vector<Collider*> buffer(4);
    EXPECT_EQ(world.OverlapSphere({1, 0, 0.5f}, 0.02f, buffer), 1);
    Step();
    brick->transform().SetPosition({-1, 0, 0});
    EXPECT_EQ(world.OverlapSphere({-1, 0, 0.5f}, 0.02f, buffer), 1);
    EXPECT_EQ(world.OverlapSphere({1, 0, 0.5f}, 0.02f, buffer), 0);
}

}  // namespace
}  // namespace tessellon::testing
