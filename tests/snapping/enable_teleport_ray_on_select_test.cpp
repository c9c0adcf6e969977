// The teleport ray's line shows only while the ray selects; at the end the reticles drop away.
#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/input/input.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/xr/teleportation_area.h"
#include "platform/xr/xr_interaction_manager.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_ray_interactor.h"
#include "snapping/enable_teleport_ray_on_select.h"

namespace tessellon::testing {
namespace {

// Builds small scenes by hand, with just the systems and components each needs, and runs one frame
// so that the components under test can start up. The first test then drives select enter and exit
// through the interaction manager and watches the line and a tagged reticle. The second checks
// that a starting limit reaches the rigidbody.
TEST(EnableTeleportRayOnSelectTest, TheLineShowsWhileTheRaySelects) {
    Scene scene;
    scene.AddSystem<Input>();
    scene.AddSystem<PhysicsWorld>(scene);
    auto* manager = scene.CreateGameObject("Manager")->AddComponent<XRInteractionManager>();
    GameObject* rayObject = scene.CreateGameObject("TeleporterRight");
    auto* ray = rayObject->AddComponent<XRRayInteractor>();
    auto* line = rayObject->AddComponent<XRInteractorLineVisual>();
    auto* show = rayObject->AddComponent<EnableTeleportRayOnSelect>();
    GameObject* floor = scene.CreateGameObject("Floor");
    floor->AddComponent<BoxCollider>()->SetSize({10, 0.1f, 10});
    auto* area = floor->AddComponent<TeleportationArea>();
    GameObject* reticle = scene.CreateGameObject("Reticle");
    // The reticle is not wired to the component; the tag is its one link to it here.
    reticle->SetTag(EnableTeleportRayOnSelect::ReticleTag);
    reticle->transform().SetPosition({1, 0, 2});
    scene.Frame(0.01f);
    ASSERT_TRUE(show->enabled());
    EXPECT_FALSE(line->enabled()) << "hidden until the ray selects";

    ASSERT_TRUE(manager->SelectEnter(*ray, *area));
    EXPECT_TRUE(line->enabled());
    manager->SelectExit(*ray, *area);
    EXPECT_FALSE(line->enabled());
    // Only the height changes, to -10; x and z keep their values, which is why they were set to
    // something other than 0.
    EXPECT_EQ(reticle->transform().position(), glm::vec3(1, -10, 2));
}

TEST(EnableTeleportRayOnSelectTest, InitializeMaximumAngularVelocitySetsTheBodysLimit) {
    Scene scene;
    scene.AddSystem<PhysicsWorld>(scene);
    GameObject* brick = scene.CreateGameObject("Brick");
    auto* body = brick->AddComponent<Rigidbody>();
    // Differs from the 3 given to the component, so the final value must have been written during
    // the frame.
    body->SetMaxAngularVelocity(50);
    brick->AddComponent<InitializeMaximumAngularVelocity>()->initialMaximumAngularVelocity = 3;
    scene.Frame(0.01f);
    EXPECT_FLOAT_EQ(body->maxAngularVelocity(), 3.0f);
}

}  // namespace
}  // namespace tessellon::testing
