/*
 * Drives rigid bodies through a physics world and holds their motion against figures worked out by
 * hand: falling, blasts, torque, compound shapes, collision events, ignored layers and teleports.
 * Tests build objects with the fixture's helpers, advance in steps of 0.02 s, then read transforms
 * and velocities back. Simulated results carry tolerances, since stepping only approximates the
 * exact formulas. Some calls act at once and are checked without a step, such as an impulse or a
 * change of the body a collider is attached to.
 */
#include <cmath>

#include <glm/geometric.hpp>

#include "tests/platform/physics/physics_fixture.h"

namespace tessellon::testing {
namespace {

class DynamicsTest : public PhysicsTest {
protected:
    // A 10 cm cube body at the given height.
    Rigidbody* Cube(const std::string& name, const glm::vec3& position) {
        // The collider is on the object before the body is added, so the body finds its shape
        // there from the start.
        GameObject* go = Box(name, position, glm::vec3(0.1f));
        return go->AddComponent<Rigidbody>();
    }
};

TEST_F(DynamicsTest, GravityPullsAndCanBeChanged) {
    Rigidbody* falling = Cube("falling", {0, 10, 0});
    Rigidbody* floating = Cube("floating", {2, 10, 0});
    floating->SetUseGravity(false);
    Step(50);  // one second
    // 50 steps of 0.02 s make one second, a fall of 4.9 m to y = 5.1. Moving in steps rather than
    // smoothly can shift that by about 9.8 * 0.02 / 2 = 0.098 m, which the tolerance has to cover.
    EXPECT_NEAR(falling->transform().position().y, 10 - 0.5f * 9.8f, 0.15f);
    EXPECT_NEAR(falling->velocity().y, -9.8f, 0.05f);
    EXPECT_FLOAT_EQ(floating->transform().position().y, 10.0f);

    world.SetGravity({0, -1.0f, 0});
    // Starts the second fall from rest, so that one second at -1 gives a speed of -1 and not the
    // old speed on top.
    falling->ZeroVelocities();
    Step(50);
    EXPECT_NEAR(falling->velocity().y, -1.0f, 0.01f);
    EXPECT_EQ(world.gravity(), glm::vec3(0, -1.0f, 0));
}

TEST_F(DynamicsTest, KinematicBodyIgnoresGravityAndImpulses) {
    Rigidbody* body = Cube("kinematic", {0, 5, 0});
    body->SetIsKinematic(true);
    body->AddExplosionImpulse(100, {0, 4, 0}, 10);
    body->AddTorque({1, 1, 1});
    Step(25);
    EXPECT_EQ(body->transform().position(), glm::vec3(0, 5, 0));
    EXPECT_EQ(body->velocity(), glm::vec3(0.0f));
    // Made dynamic again, it falls.
    body->SetIsKinematic(false);
    // The blast came from 1 m below. Had its impulse been stored while the body was kinematic, the
    // body would now fly up; being lower after 0.1 s shows that it was dropped.
    Step(5);
    EXPECT_LT(body->transform().position().y, 5.0f);
}

TEST_F(DynamicsTest, ExplosionImpulseDirectionUpwardModifierAndRadius) {
    world.SetGravity({0, 0, 0});
    // The expected speed is strength * (1 - distance / radius) / mass. At distance 1 and radius 4
    // that is 10 * 0.75 / 2 = 3.75, at distance 3 it is 1.25. Radius 0 turns the falloff off,
    // giving 10 / 2 = 5.
    struct Case {
        const char* name;
        glm::vec3 body;
        float radius;
        float upwards;
        glm::vec3 expectedVelocity;  // mass 2, strength 10
    } cases[] = {
        {"pushed away along x", {1, 0, 0}, 4, 0, {10 * 0.75f / 2, 0, 0}},
        {"falls off with distance", {3, 0, 0}, 4, 0, {10 * 0.25f / 2, 0, 0}},
        {"nothing beyond the radius", {5, 0, 0}, 4, 0, {0, 0, 0}},
        {"radius 0 reaches everywhere", {50, 0, 0}, 0, 0, {10.0f / 2, 0, 0}},
        {"upward modifier lifts",
         {1, 0, 0},
         4,
         1,
         glm::vec3(1, 1, 0) / std::sqrt(2.0f) * (7.5f / 2)},
        {"at the centre: straight up", {0, 0, 0}, 4, 0, {0, 10.0f / 2, 0}},
    };
    for (const Case& c : cases) {
        Rigidbody* body = Cube(c.name, c.body);
        body->SetMass(2);
        // The upward modifier changes the direction only: the blast seems to come from 1 below the
        // centre, so a body at {1, 0, 0} is pushed along {1, 1, 0}, with the strength still taken
        // from the true distance of 1.
        body->AddExplosionImpulse(10, {0, 0, 0}, c.radius, c.upwards);
        // Read without a step in between, as the impulse changes the velocity at once.
        const glm::vec3 v = body->velocity();
        EXPECT_NEAR(v.x, c.expectedVelocity.x, 1e-4f) << c.name;
        EXPECT_NEAR(v.y, c.expectedVelocity.y, 1e-4f) << c.name;
        EXPECT_NEAR(v.z, c.expectedVelocity.z, 1e-4f) << c.name;
        // Two cases use the same position, so each body leaves the world before the next one is
        // made.
        body->gameObject().SetActive(false);
    }
    // Before the body is in the world the impulse is kept and applied when it is.
    GameObject* late = Box("late", {1, 0, 0}, glm::vec3(0.1f));
    late->SetActive(false);
    auto* body = late->AddComponent<Rigidbody>();
    body->AddExplosionImpulse(10, {0, 0, 0}, 4);
    late->SetActive(true);
    // The mass was not set here, so the figure is 10 * 0.75 for the default mass of 1.
    EXPECT_NEAR(body->velocity().x, 7.5f, 1e-4f);
}

TEST_F(DynamicsTest, ChildCollidersFormOneCompoundBody) {
    Box("floor", {0, -0.5f, 0}, {10, 1, 10});
    GameObject* brick = scene.CreateGameObject("brick");
    brick->transform().SetPosition({0, 1, 0});
    auto* body = brick->AddComponent<Rigidbody>();
    // Two feet far apart: the body rests on both, level, instead of tipping over its centre.
    GameObject* left = Box("left", {-0.4f, 0, 0}, glm::vec3(0.1f), false, &brick->transform());
    GameObject* right = Box("right", {0.4f, 0, 0}, glm::vec3(0.1f), false, &brick->transform());
    // A child with its own body is not part of this one.
    GameObject* rider = Box("rider", {0, 0.5f, 0}, glm::vec3(0.1f), false, &brick->transform());
    auto* riderBody = rider->AddComponent<Rigidbody>();
    riderBody->SetIsKinematic(true);
    // A collider belongs to the body on its own object if there is one, otherwise to the one on
    // its parent.
    EXPECT_EQ(left->GetComponent<Collider>()->attachedRigidbody(), body);
    EXPECT_EQ(right->GetComponent<Collider>()->attachedRigidbody(), body);
    EXPECT_EQ(rider->GetComponent<Collider>()->attachedRigidbody(), riderBody);
    Step(150);
    // The floor's top is at y = 0 and the feet reach 0.05 below the brick's origin, so that is
    // where the origin comes to rest.
    EXPECT_NEAR(brick->transform().position().y, 0.05f, 0.01f);
    EXPECT_NEAR(left->transform().position().y, right->transform().position().y, 0.005f);
    // Removing the body makes its colliders static.
    body->SetEnabled(false);
    // The body component still exists and is merely disabled, yet the colliders must stop naming
    // it.
    EXPECT_EQ(left->GetComponent<Collider>()->attachedRigidbody(), nullptr);
}

TEST_F(DynamicsTest, CollisionEnterOnBothSidesWithRelativeVelocity) {
    GameObject* floor = Box("floor", {0, -0.5f, 0}, {10, 1, 10});
    Record(floor);
    Rigidbody* cube = Cube("cube", {0, 1.25f, 0});  // lands after about half a second
    EventRecorder* recorder = Record(&cube->gameObject());
    Step(100);
    // Which side is told first is left open, so the events are sorted. Two seconds also include
    // the cube lying on the floor, and that contact must not be reported as a new one.
    std::sort(events.begin(), events.end());
    ASSERT_EQ(events, (std::vector<std::string>{"cube.Collision(floor)", "floor.Collision(cube)"}));
    // The cube's underside starts at 1.25 - 0.05 = 1.2 m above the floor, which gives about 4.85
    // m/s on landing.
    const float impact = std::sqrt(2 * 9.8f * 1.2f);
    EXPECT_NEAR(glm::length(recorder->lastCollision.relativeVelocity), impact, 0.4f);
    EXPECT_LT(recorder->lastCollision.relativeVelocity.y, 0.0f) << "own minus other: falling";
    EXPECT_GT(recorder->lastCollision.normal.y, 0.9f) << "from the floor towards the cube";
    // The floor has a collider but no body, so this is null while the collider is set.
    EXPECT_EQ(recorder->lastCollision.rigidbody, nullptr);
}

TEST_F(DynamicsTest, BodiesOnLayersThatIgnoreEachOtherPassThrough) {
    GameObject* floor = Box("floor", {0, -0.5f, 0}, {10, 1, 10});
    floor->SetLayer(4);
    Rigidbody* ghost = Cube("ghost", {0, 0.5f, 0});
    ghost->gameObject().SetLayer(7);
    Rigidbody* solid = Cube("solid", {1, 0.5f, 0});
    world.IgnoreLayerCollision(4, 7);
    Step(50);
    // A free fall of one second would end near -4.4. The solid cube lands on the same floor, so
    // only the pair of layers is ignored and not the floor as a whole.
    EXPECT_LT(ghost->transform().position().y, -1.0f);
    EXPECT_NEAR(solid->transform().position().y, 0.05f, 0.01f);
}

TEST_F(DynamicsTest, TorqueSpinsUpToTheMaximumAngularVelocity) {
    world.SetGravity({0, 0, 0});
    Rigidbody* body = Cube("spinner", {0, 0, 0});
    body->AddTorque({0, 0.001f, 0});
    Step();
    const float once = body->angularVelocity().y;
    EXPECT_GT(once, 0.0f);
    Step(5);
    // A torque acts for one step; afterwards only the slight angular damping slows the spin.
    EXPECT_LE(body->angularVelocity().y, once);
    EXPECT_GT(body->angularVelocity().y, 0.95f * once);
    body->SetMaxAngularVelocity(2.0f);
    for (int i = 0; i < 20; ++i) {
        // A thousand times the earlier torque, repeated for 20 steps, so that the limit of 2
        // decides the result.
        body->AddTorque({0, 1.0f, 0});
        Step();
    }
    EXPECT_NEAR(glm::length(body->angularVelocity()), 2.0f, 1e-3f);
}

TEST_F(DynamicsTest, MovingTheTransformTeleportsTheBody) {
    Rigidbody* body = Cube("cube", {0, 0, 0});
    body->SetUseGravity(false);
    body->SetVelocity({1, 0, 0});
    Step(10);
    EXPECT_NEAR(body->transform().position().x, 0.2f, 1e-4f);
    body->transform().SetPosition({5, 5, 5});
    Step();
    // The velocity outlives the teleport: one more step at 1 m/s adds 0.02 to the new x.
    EXPECT_NEAR(body->transform().position().x, 5.02f, 1e-4f);
    EXPECT_NEAR(body->transform().position().y, 5.0f, 1e-4f);
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

TEST_F(DynamicsTest, ASolidThatDegeneratesAndRecoversRejoinsItsBody) {
    // While a foot's transform is degenerate it is no part of the body; once sane again it is,
    // even when the body's shape was rebuilt in between.
    Box("floor", {0, -0.5f, 0}, {10, 1, 10});
    GameObject* brick = scene.CreateGameObject("brick");
    brick->transform().SetPosition({0, 0.3f, 0});
    brick->AddComponent<Rigidbody>();
    GameObject* left = Box("left", {-0.4f, 0, 0}, glm::vec3(0.1f), false, &brick->transform());
    GameObject* right = Box("right", {0.4f, 0, 0}, glm::vec3(0.1f), false, &brick->transform());
    Step();
    left->transform().SetLocalScale(glm::vec3(NAN));
    Step();
    // A new child makes the body's shape be rebuilt while the left foot is left out of it.
    Box("top", {0, 0.1f, 0}, glm::vec3(0.05f), false, &brick->transform());
    Step();
    left->transform().SetLocalScale(glm::vec3(1.0f));
    Step(150);
    // Without the left foot in the shape the brick would tip over to that side instead of resting
    // level at 0.05.
    EXPECT_NEAR(brick->transform().position().y, 0.05f, 0.01f);
    EXPECT_NEAR(left->transform().position().y, right->transform().position().y, 0.005f)
        << "rests level on both feet";
}

}  // namespace
}  // namespace tessellon::testing
