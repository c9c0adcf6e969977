/*
 * Checks the overlap queries of the physics world: which colliders they report, how layer masks
 * and triggers filter them, and how they fill the caller's buffer. A small scene of four named
 * boxes serves the filter and buffer tests. Further tests change objects and query again without a
 * step, since a query has to see the state of that moment. The last part compares queries on many
 * random colliders with a plain search over the same objects.
 */
#include <algorithm>
#include <random>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/math.h"
#include "tests/platform/physics/physics_fixture.h"

namespace tessellon::testing {
namespace {

// The two must differ from each other and from layer 3, which one of the cases below needs to be
// empty.
constexpr int Placed = 8;
constexpr int Loose = 9;

class QueryTest : public PhysicsTest {
protected:
    // The first three boxes have their nearest face 0.2 from the origin, well within the 0.5 that
    // the queries reach. The far one begins at x = 4.9, so it stays out of them although its layer
    // matches.
    void SetUp() override {
        // Around the origin: a solid on each of two layers, a trigger, and a far solid.
        Box("placed", {0.3f, 0, 0}, glm::vec3(0.2f))->SetLayer(Placed);
        Box("loose", {-0.3f, 0, 0}, glm::vec3(0.2f))->SetLayer(Loose);
        Box("connector", {0, 0.3f, 0}, glm::vec3(0.2f), true)->SetLayer(Placed);
        Box("far", {5, 0, 0}, glm::vec3(0.2f))->SetLayer(Placed);
    }

    std::vector<std::string> BoxQuery(uint32_t mask, QueryTriggers triggers) {
        // Ten slots are more than the scene has colliders, so the result is not cut short by the
        // buffer.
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
        // The mask is printed as a plain number: layer 8 alone shows as 256.
        EXPECT_EQ(BoxQuery(c.mask, c.triggers), c.expected) << "box, mask " << c.mask;
        EXPECT_EQ(SphereQuery(c.mask, c.triggers), c.expected) << "sphere, mask " << c.mask;
        // The Check calls answer only yes or no, and must agree with the lists for the same mask
        // and trigger setting.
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
    // The connector is on this layer as well, but it is a trigger and left out here, so only the
    // two solids remain.
    EXPECT_EQ(BoxQuery(Layers::Bit(Placed), QueryTriggers::Ignore),
              (std::vector<std::string>{"loose", "placed"}));
    // Going back matters as much: the box has to vanish from the layer it was on a moment ago.
    loose->SetLayerRecursively(Loose);
    EXPECT_EQ(SphereQuery(Layers::Bit(Placed), QueryTriggers::Ignore),
              (std::vector<std::string>{"placed"}));
}

TEST_F(QueryTest, BufferLimitReportsOnlyTheFirstSlotsAndLeavesTheRest) {
    std::vector<Collider*> buffer(4, nullptr);
    // The vector has four slots, but the span shows the query only the first two. The return value
    // is what was written and not what was there to find.
    EXPECT_EQ(world.OverlapBox({0, 0, 0}, glm::vec3(0.5f), math::Identity,
                               std::span<Collider*>(buffer.data(), 2)),
              2);
    EXPECT_NE(buffer[0], nullptr);
    EXPECT_NE(buffer[1], nullptr);
    // A collider reported twice would fill the span as well, so the two must differ.
    EXPECT_NE(buffer[0], buffer[1]);
    EXPECT_EQ(buffer[2], nullptr) << "written past the span";

    // A pointer to one of the boxes near the origin, used only for comparing. The next query finds
    // just the far box, so a slot that still holds this value was not touched.
    Collider* sentinel = buffer[0];
    std::fill(buffer.begin(), buffer.end(), sentinel);
    EXPECT_EQ(world.OverlapSphere({5, 0, 0}, 0.3f, buffer), 1);
    EXPECT_EQ(buffer[0]->gameObject().name(), "far");
    EXPECT_EQ(buffer[1], sentinel) << "slots past the count must be left alone";
    // The far box does lie here; with no room to write, the count is still 0.
    EXPECT_EQ(world.OverlapSphere({5, 0, 0}, 0.3f, std::span<Collider*>()), 0);
}

TEST_F(QueryTest, BadShapesFindNothing) {
    std::vector<Collider*> buffer(4);
    // A proper box of this size would take in solids around the origin, so 0 means the shape was
    // refused and not that the place is empty.
    EXPECT_EQ(world.OverlapBox({0, 0, 0}, {-1, 1, 1}, math::Identity, buffer), 0);
    EXPECT_EQ(world.OverlapBox({NAN, 0, 0}, glm::vec3(1), math::Identity, buffer), 0);
    EXPECT_EQ(world.OverlapSphere({0, 0, 0}, NAN, buffer), 0);
    EXPECT_FALSE(world.CheckSphere({0, 0, 0}, -1.0f));
}

TEST_F(PhysicsTest, QueriesSeeChangesMadeEarlierInTheSameFrame) {
    std::vector<Collider*> buffer(4);
    // Counts the colliders at a point with a small probe. This test does not call Step, so each
    // count depends on the query itself picking up the changes made before it.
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
    // Passing false keeps the local position, here zero, so the child lands on the brick at {2, 0,
    // 0} and the probe there finds both.
    child->transform().SetParent(&brick->transform(), false);
    EXPECT_EQ(hitsAt({0, 3, 0}), 0) << "re-parented";
    EXPECT_EQ(hitsAt({2, 0, 0}), 2);

    // Scale carries the size; rotation the shape.
    brick->transform().SetLocalScale(glm::vec3(10.0f));
    // The 0.1 cube is now 1 m wide, from x = 1.5 to 2.5, and the child takes on the same scale.
    // The probe at 2.5 touches that face; the one at 2.6 reaches down only to 2.55 and misses.
    EXPECT_EQ(hitsAt({2.5f, 0, 0}), 2) << "scaled up, with the child";
    EXPECT_EQ(hitsAt({2.6f, 0, 0}), 0);

    brick->SetActive(false);
    EXPECT_EQ(hitsAt({2, 0, 0}), 0) << "deactivated with its child";
    brick->SetActive(true);
    EXPECT_EQ(hitsAt({2, 0, 0}), 2) << "active again";
    child->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_EQ(hitsAt({2, 0, 0}), 1) << "collider disabled";
    // Only the brick's collider is left: the holder has none of its own, and the child's is
    // disabled.
    EXPECT_EQ(world.stats().colliders, 1) << "a disabled collider is not in the world";
}

TEST_F(PhysicsTest, OrientedQueryBoxMissesWhatOnlyItsBoundsReach) {
    Box("corner", {0.45f, 0, 0.45f}, glm::vec3(0.1f));
    std::vector<Collider*> buffer(4);
    // A long thin box turned away from the corner: its bounds cover the corner box, the box
    // itself does not. Turned towards it, it reaches it.
    EXPECT_EQ(world.OverlapBox({0, 0, 0}, {0.05f, 0.05f, 0.7f}, math::Euler(0, -45, 0), buffer), 0);
    // Turned by 45 degrees the long axis points between +x and +z, and its end lies at about 0.7 *
    // 0.707 = 0.495 on both, inside the corner box that spans 0.4 to 0.5. Turned by -45 it points
    // towards -x instead, yet its bounds still reach past 0.5 on both axes.
    EXPECT_EQ(world.OverlapBox({0, 0, 0}, {0.05f, 0.05f, 0.7f}, math::Euler(0, 45, 0), buffer), 1);
}

TEST_F(PhysicsTest, CollidersOfABodyAreFoundWhereTheBodyIs) {
    GameObject* brick = scene.CreateGameObject("brick");
    // Without gravity the body stays at y = 0 during the step below, where the probes look for it.
    brick->AddComponent<Rigidbody>()->SetUseGravity(false);
    Box("part", {0, 0, 0.5f}, glm::vec3(0.1f), false, &brick->transform());
    brick->transform().SetPosition({1, 0, 0});
    std::vector<Collider*> buffer(4);
    // Asked before the first step: the part's local z of 0.5 is added to the body's new position.
    EXPECT_EQ(world.OverlapSphere({1, 0, 0.5f}, 0.02f, buffer), 1);
    Step();
    // By now the body has been through a step, and moving its transform must still carry the part
    // along without another one.
    brick->transform().SetPosition({-1, 0, 0});
    EXPECT_EQ(world.OverlapSphere({-1, 0, 0.5f}, 0.02f, buffer), 1);
    EXPECT_EQ(world.OverlapSphere({1, 0, 0.5f}, 0.02f, buffer), 0);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

// Many colliders of both kinds on several layers, some triggers, some turned, arriving in
// batches large enough to rebuild their trees and then changing one at a time: every query must
// find exactly what a plain search over their world shapes finds.
class ManyCollidersTest : public PhysicsTest {
protected:
    void Add(int count) {
        std::uniform_real_distribution<float> place(0.0f, 4.0f);
        std::uniform_real_distribution<float> size(0.02f, 0.3f);
        std::uniform_real_distribution<float> angle(0.0f, 360.0f);
        std::uniform_int_distribution<int> layer(0, 3);
        for (int i = 0; i < count; ++i) {
            const glm::vec3 position{place(random), place(random), place(random)};
            const std::string name = "c" + std::to_string(colliders.size());
            GameObject* go = nullptr;
            // The index decides the kind: multiples of 4 are balls and multiples of 3 are
            // triggers, so index 0 or 12 is a trigger ball. Balls are not turned, as that would
            // not change their shape.
            if (colliders.size() % 4 == 0) {
                go = Ball(name, position, size(random) * 0.5f, colliders.size() % 3 == 0);
            } else {
                go = Box(name, position, {size(random), size(random), size(random)},
                         colliders.size() % 3 == 0);
                go->transform().SetRotation(math::Euler(angle(random), angle(random), 0));
            }
            go->SetLayer(layer(random));
            colliders.push_back(go->GetComponent<Collider>());
        }
    }

    // What an exact search over every enabled collider finds.
    std::vector<Collider*> Expected(const OrientedBox& query, uint32_t mask,
                                    QueryTriggers triggers) const {
        std::vector<Collider*> found;
        // Goes through the test's own list and asks the colliders for their present layer, state
        // and shape, so it does not depend on what the world has stored about them.
        for (Collider* c : colliders) {
            if (!c->isActiveAndEnabled() || !((mask >> c->gameObject().layer()) & 1u)) continue;
            if (c->isTrigger() && triggers == QueryTriggers::Ignore) continue;
            const bool hit = c->kind() == Collider::Kind::Sphere
                                 ? Overlaps(query, static_cast<SphereCollider*>(c)->WorldSphere())
                                 : Overlaps(query, static_cast<BoxCollider*>(c)->WorldBox());
            if (hit) found.push_back(c);
        }
        // Sorted by address, like the query's result, so that the two compare as sets.
        std::sort(found.begin(), found.end());
        return found;
    }

    void CheckQueries() {
        std::uniform_real_distribution<float> place(-0.5f, 4.5f);
        std::uniform_real_distribution<float> size(0.0f, 0.6f);
        std::uniform_real_distribution<float> angle(0.0f, 360.0f);
        // Values 1 to 15 cover the layers 0 to 3 that Add hands out, with at least one of them
        // chosen.
        std::uniform_int_distribution<uint32_t> mask(1, 15);
        // Room for all colliders, so that a full buffer cannot hide a missing or surplus result.
        std::vector<Collider*> buffer(colliders.size());
        for (int q = 0; q < 60; ++q) {
            const glm::quat turn = math::Euler(angle(random), angle(random), angle(random));
            // The plain search takes the rotation as a matrix and the world takes the quaternion;
            // both come from the same turn. Half extents may come out close to 0, which makes very
            // thin query boxes part of the test.
            const OrientedBox query{{place(random), place(random), place(random)},
                                    {size(random), size(random), size(random)},
                                    glm::mat3_cast(turn)};
            const uint32_t layers = q % 5 == 0 ? AllLayers : mask(random);
            const QueryTriggers triggers = q % 2 ? QueryTriggers::Ignore : QueryTriggers::Collide;
            const int n =
                world.OverlapBox(query.center, query.halfExtents, turn, buffer, layers, triggers);
            std::vector<Collider*> found(buffer.begin(), buffer.begin() + n);
            std::sort(found.begin(), found.end());
            ASSERT_EQ(found, Expected(query, layers, triggers)) << "query " << q;
        }
    }

    // One stream serves both the placing and the queries, so an extra draw anywhere changes all
    // values after it.
    std::mt19937 random{3};
    std::vector<Collider*> colliders;
};

TEST_F(ManyCollidersTest, QueriesMatchAPlainSearchThroughBatchesAndChanges) {
    // No query runs while Add is filling the scene, so the first check meets all 800 colliders at
    // once.
    Add(800);
    CheckQueries();
    std::uniform_real_distribution<float> place(0.0f, 4.0f);
    // The strides differ, so that some colliders are changed in more than one way: index 14 is
    // moved here and disabled by the next loop.
    for (size_t i = 0; i < colliders.size(); i += 7) {
        colliders[i]->transform().SetPosition({place(random), place(random), place(random)});
    }
    for (size_t i = 3; i < colliders.size(); i += 11) colliders[i]->SetEnabled(false);
    for (size_t i = 5; i < colliders.size(); i += 13) colliders[i]->gameObject().SetLayer(2);
    for (size_t i = 1; i < colliders.size(); i += 17) {
        colliders[i]->SetIsTrigger(!colliders[i]->isTrigger());
    }
    CheckQueries();
    Add(600);  // a second batch into trees that are already full
    // Twice the stride of the disabling loop, so every second disabled collider comes back: 3 and
    // 25 do, 14 stays off. In the new batch it meets colliders that are enabled already.
    for (size_t i = 3; i < colliders.size(); i += 22) colliders[i]->SetEnabled(true);
    CheckQueries();
    // No object here has a body, so nothing moves and the step must leave the answers correct.
    Step();
    CheckQueries();
}

}  // namespace
}  // namespace tessellon::testing
