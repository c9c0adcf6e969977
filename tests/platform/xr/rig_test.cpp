// The rig, tracked poses, rays and their lines, snap turning and teleports.
#include <glm/geometric.hpp>

#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/xr/snap_turn_provider.h"
#include "platform/xr/teleportation_area.h"
#include "platform/xr/teleportation_provider.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_ray_interactor.h"
#include "tests/platform/xr/xr_fixture.h"

namespace tessellon::testing {
namespace {

glm::vec3 Camera(const XRRig& rig) {
    return rig.cameraPosition();
}

TEST_F(XRTest, TrackedPosesAreRelativeToTheRigAndUntrackedNodesStayPut) {
    // The quarter turn about y takes the rig's +z to world +x and its +x to world -z. A pose that
    // ignored the rig's turn would thus land somewhere else.
    rig->transform().SetPositionAndRotation(
        {10, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    Step();
    EXPECT_LT(glm::distance(Camera(*rig), glm::vec3(10, 1.6f, 0)), 1e-5f)
        << "the head was never tracked: it keeps its place in the rig";
    input->SetTrackedPose(TrackedNode::Head, {0, 1.5f, 1.0f}, glm::quat(1, 0, 0, 0));
    Step();
    // One metre forward in the rig, which faces +x.
    EXPECT_LT(glm::distance(Camera(*rig), glm::vec3(11, 1.5f, 0)), 1e-5f);
    // MoveHand turns the world point into rig space first: (12, 1, 2) lies (2, 1, 2) from the rig,
    // which is (-2, 1, 2) along its turned axes. The pose driver has to undo exactly that for the
    // hand to arrive.
    MoveHand({12, 1, 2});
    Step();
    EXPECT_LT(glm::distance(hand->transform().position(), glm::vec3(12, 1, 2)), 1e-5f);
}

TEST_F(XRTest, TheRigMovesAndTurnsAboutTheCamera) {
    // The head stands off the rig's origin, so a turn about that origin would swing it from (0.3,
    // 0.2) to (0.2, -0.3) in x and z. With the head at the origin, the check below could not tell
    // the two pivots apart.
    input->SetTrackedPose(TrackedNode::Head, {0.3f, 1.6f, 0.2f}, glm::quat(1, 0, 0, 0));
    Step();
    // No frame runs from here on: both calls must change the transforms at once.
    rig->MoveCameraToWorldLocation({5, 2, -3});
    EXPECT_LT(glm::distance(Camera(*rig), glm::vec3(5, 2, -3)), 1e-5f);
    rig->RotateAroundCameraUsingOriginUp(90.0f);
    EXPECT_LT(glm::distance(Camera(*rig), glm::vec3(5, 2, -3)), 1e-5f) << "the camera stays";
    const glm::vec3 forward = rig->transform().forward();
    EXPECT_LT(glm::distance(forward, glm::vec3(1, 0, 0)), 1e-5f)
        << "a positive turn is clockwise seen from above";
}

TEST_F(XRTest, SnapTurnsOncePerPushAndAgainAfterItsInterval) {
    GameObject* locomotion = scene.CreateGameObject("Locomotion");
    auto* snap = locomotion->AddComponent<SnapTurnProvider>();
    snap->rig = rig;
    snap->turnAmount = 45.0f;
    snap->debounceTime = 0.5f;
    std::vector<float> turns;
    snap->turned.Subscribe([&](float angle) { turns.push_back(angle); });
    input->SetThumbstick(Hand::Right, {0.7f, 0});
    Step(5);
    EXPECT_TRUE(turns.empty()) << "inside the dead zone";
    input->SetThumbstick(Hand::Right, {1.0f, 0});
    // Ten frames of 0.02 s, well short of the 0.5 s interval.
    Step(10);
    EXPECT_EQ(turns, std::vector<float>{45.0f}) << "one turn within 0.2 s of holding";
    // The stick has now been held for 30 frames, 0.6 s: past the second turn at about 0.5 s, short
    // of a third at about 1 s.
    Step(20);
    EXPECT_EQ(turns.size(), 2u) << "held past the interval: another turn";
    // The centred stick needs a frame of its own, or the provider would go straight from right to
    // left. The next push comes about 0.1 s after the second turn, so it counts only if the centre
    // ends the wait.
    input->SetThumbstick(Hand::Right, {0, 0});
    Step();
    input->SetThumbstick(Hand::Right, {-1.0f, 0});
    Step();
    ASSERT_EQ(turns.size(), 3u) << "back to the centre and pushed again: at once";
    EXPECT_EQ(turns.back(), -45.0f);
    EXPECT_EQ(snap->turnCount(), 3);
    // 45 + 45 - 45: the rig has really turned by the sum of the reported angles.
    EXPECT_NEAR(math::ToEuler(rig->transform().rotation()).y, 45.0f, 1e-3f);
}

// A pointer at (0, 1, 0) looking along +z, with its line and reticle. It has no parent, so moving
// the rig leaves it where it is.
class RayTest : public XRTest {
public:
    RayTest() {
        GameObject* pointer = scene.CreateGameObject("Pointer");
        pointer->transform().SetPosition({0, 1, 0});
        ray = pointer->AddComponent<XRRayInteractor>();
        // Selections are made by the tests through the manager, not by a button.
        ray->selectFromInput = false;
        line = pointer->AddComponent<XRInteractorLineVisual>();
        reticle = scene.CreateGameObject("Reticle");
        line->reticle = reticle;
    }

    // The box is 2 cm deep and centred on z, so a ray from the pointer meets its face 1 cm
    // earlier: z = 2 gives a distance of 1.99. The layer is what raycastMask filters on.
    XRBaseInteractable* Panel(const std::string& name, float z, int layer = 0) {
        GameObject* go = scene.CreateGameObject(name);
        go->SetLayer(layer);
        go->transform().SetPosition({0, 1, z});
        go->AddComponent<BoxCollider>()->SetSize({1, 1, 0.02f});
        return go->AddComponent<XRBaseInteractable>();
    }

    XRRayInteractor* ray = nullptr;
    XRInteractorLineVisual* line = nullptr;
    GameObject* reticle = nullptr;
};

TEST_F(RayTest, TheRayStopsAtTheFirstInteractableItsMaskSees) {
    XRBaseInteractable* near = Panel("Near", 2.0f, 3);
    XRBaseInteractable* far = Panel("Far", 4.0f);
    Step();
    auto hit = ray->CurrentRaycast();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->interactable, near);
    EXPECT_NEAR(hit->distance, 1.99f, 1e-4f);
    EXPECT_TRUE(near->isHovered());
    EXPECT_FALSE(far->isHovered());
    ASSERT_EQ(line->points().size(), 2u);
    EXPECT_LT(glm::distance(line->points()[1], glm::vec3(0, 1, 1.99f)), 1e-4f);
    EXPECT_TRUE(line->validTarget());
    EXPECT_TRUE(reticle->activeSelf());

    // Clears bit 3 and leaves the others set, so the ray passes through the near panel and still
    // meets the far one on layer 0.
    ray->raycastMask = ~Layers::Bit(3);
    Step();
    EXPECT_EQ(ray->CurrentRaycast()->interactable, far) << "the near panel's layer is masked";
    EXPECT_FALSE(near->isHovered());

    // A panel whose interaction layers the ray does not share is met but not valid.
    far->SetInteractionLayers(InteractionLayers::Nothing);
    Step();
    EXPECT_FALSE(line->validTarget());
    EXPECT_FALSE(reticle->activeSelf());
    EXPECT_EQ(line->color(), line->invalidColor);

    // Half a turn leaves both panels behind the ray.
    ray->transform().SetRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
    Step();
    EXPECT_FALSE(ray->CurrentRaycast());
    EXPECT_LT(glm::distance(line->points()[1], glm::vec3(0, 1, -30.0f)), 1e-3f)
        << "nothing met: the line has its full length";
    line->SetEnabled(false);
    EXPECT_FALSE(line->visible());
}

TEST_F(RayTest, LettingGoOfATeleportAreaMovesThePlayerOntoThePoint) {
    GameObject* providerObject = scene.CreateGameObject("Teleporter");
    auto* provider = providerObject->AddComponent<TeleportationProvider>();
    provider->rig = rig;
    GameObject* floor = scene.CreateGameObject("Floor");
    // The box is 0.1 thick and centred at -0.05, which puts its top at y = 0, the height the head
    // is measured from below.
    floor->transform().SetPosition({0, -0.05f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({100, 0.1f, 100});
    auto* area = floor->AddComponent<TeleportationArea>();
    area->teleportationProvider = provider;
    // The head is 0.2 to the side of the rig's origin. Putting that origin on the target, without
    // a turn, would leave the camera at x = 0.2; the checks want the camera itself over the point.
    input->SetTrackedPose(TrackedNode::Head, {0.2f, 1.7f, 0.0f}, glm::quat(1, 0, 0, 0));
    // Pointing down and forward from (0, 1, 0): meets the floor at (0, 0, 1).
    ray->transform().SetRotation(glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0)));
    // Gives the ray a frame to meet the floor before the selection uses its hit.
    Step();
    ASSERT_TRUE(manager->SelectEnter(*ray, *area));
    manager->SelectExit(*ray, *area);
    // The camera is read a frame after the release, so the test does not depend on whether the
    // move is made at once or in the next update.
    Step();
    const glm::vec3 camera = Camera(*rig);
    EXPECT_NEAR(camera.x, 0.0f, 1e-4f);
    EXPECT_NEAR(camera.z, 1.0f, 1e-4f);
    EXPECT_NEAR(camera.y, 1.7f, 1e-4f) << "the head keeps its height over the floor";
}

}  // namespace
}  // namespace tessellon::testing
