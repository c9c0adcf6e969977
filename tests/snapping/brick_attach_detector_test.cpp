// Snap detection: which pose a held brick snaps to from the connectors it touches, and what a
// release does with it.
#include <cmath>

#include <glm/geometric.hpp>

#include "assets/brick_shape.h"
#include "platform/engine/math.h"
#include "platform/physics/box_collider.h"
#include "snapping/brick_attach_detector.h"
#include "snapping/lego_connector_script.h"
#include "tests/world/building_fixture.h"

namespace tessellon::testing {
namespace {

// Puts a held brick near placed ones, lets physics find the touching connectors, and asks the
// detector for a snap pose without releasing the brick. The pose is then judged by its height, its
// turn and its distance from the target's stud grid. Contacts come from a physics step, so a brick
// must be settled through Held before the detector is asked. Other tests fill the contact lists by
// hand, or release the brick through the hand and follow its body over the next frames.
glm::quat Yaw(float degrees) {
    return math::AngleAxis(degrees, glm::vec3(0, 1, 0));
}

class DetectorTest : public BuildingTest {
public:
    // A held brick (not networked, its body kinematic so that it waits where it is put), and
    // one physics step so that its connectors know what they touch.
    GameObject* Held(const std::string& type, const glm::vec3& pos,
                     const glm::quat& rot = glm::quat(1, 0, 0, 0)) {
        GameObject* held = scene.Instantiate(type, pos, rot);
        held->GetComponent<Rigidbody>()->SetIsKinematic(true);
        PhysicsStep();
        return held;
    }
    // A frame need not contain a physics step, so frames run until the step counter moves.
    // Returning after a single frame could leave the connectors without contacts.
    void PhysicsStep() {
        const auto steps = PhysicsWorld::Of(scene).stats().steps;
        while (PhysicsWorld::Of(scene).stats().steps == steps) Step();
    }
    static BrickAttachDetector& Detector(GameObject* held) {
        return *held->GetComponent<BrickAttachDetector>();
    }
    static float BodyHeight(const std::string& type) { return FindBrickShape(type)->bodyHeight; }

    // How far the studs of a brick at the pose are from the stud lattice of the target (metres,
    // worst stud): 0 when the snap put it on the target's grid.
    static float OffGrid(GameObject* held, const SnapResult& snap, GameObject* target) {
        const Transform& t = target->transform();
        // Stud 0 is the origin of the lattice, in the target's own space, so a turned or moved
        // target measures the same.
        const glm::vec3 stud0 = t.InverseTransformPoint(
            target->GetComponent<BrickAttach>()->ConnectorPosition(false, 0));
        float worst = 0.0f;
        for (const auto& stud : held->GetComponent<BrickAttach>()->maleConnectors) {
            // The stud's place relative to the held brick is applied to the snap pose on the next
            // line. The brick itself stays where it is, because the detector only proposes a pose.
            // The sum takes the held brick to be unscaled.
            const glm::vec3 local =
                held->transform().InverseTransformPoint(stud->transform().position());
            const glm::vec3 world = snap.position + snap.rotation * local;
            const glm::vec3 inTarget = t.InverseTransformPoint(world) - stud0;
            // Height is left out here; the tests compare it on its own.
            for (float v : {inTarget.x, inTarget.z}) {
                // The distance to the nearest whole cell, turned back into metres: an offset of
                // 2.1 cells gives 0.1 * P, and one of 1.9 cells gives the same.
                const float cells = v / P;
                worst = std::max(worst, std::fabs(cells - std::round(cells)) * P);
            }
        }
        return worst;
    }
    static float YawOf(const glm::quat& q) {
        const glm::vec3 forward = q * glm::vec3(0, 0, 1);
        float yaw = glm::degrees(std::atan2(forward.x, forward.z));
        if (yaw < 0) yaw += 360.0f;
        // Keeps a tiny negative angle from reading as a full turn: -0.0001 becomes 359.9999, then
        // 360.0009, wraps to 0.0009 and ends near -0.0001, which compares as 0 and not as 360.
        return std::fmod(yaw + 0.001f, 360.0f) - 0.001f;
    }
};

TEST_F(DetectorTest, TheSnapTakesTheQuarterTurnNearestTheBricksOwn) {
    GameObject* target = Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0});
    struct Case {
        float heldYaw;
        float snappedYaw;
    };
    // The switch lies halfway between quarter turns: 44 goes back to 0 and 46 on to 90, while 134
    // is 44 from 90 but 46 from 180 and so stays at 90.
    for (const Case c : {Case{0, 0}, Case{44, 0}, Case{46, 90}, Case{100, 90}, Case{134, 90},
                         Case{170, 180}, Case{269, 270}, Case{-30, 0}}) {
        SCOPED_TRACE(c.heldYaw);
        // Set 4 mm and 3 mm off the grid and 1 cm too high, so the snap has to correct all three
        // axes.
        GameObject* held = Held("4x2", {0.004f, Layer + 0.01f, 0.003f}, Yaw(c.heldYaw));
        const SnapResult snap = Detector(held).CheckIfCanConnect();
        ASSERT_TRUE(snap.canSnap);
        EXPECT_NEAR(YawOf(snap.rotation), c.snappedYaw, 1e-2f);
        EXPECT_NEAR(snap.position.y, Layer, 1e-5f);
        EXPECT_LT(OffGrid(held, snap, target), 1e-5f);
        // Each case needs the target alone; a brick left over from the last one would be in the
        // way of the next.
        scene.Destroy(held);
        Step();
    }
}

TEST_F(DetectorTest, LoweredOntoStudsOrRaisedUnderTubesTheBrickLandsFaceToFace) {
    struct Case {
        const char* held;
        const char* target;
        bool below;  // the held brick is raised under the target
    };
    const Case cases[] = {
        {"4x2", "4x2", false},       {"2x4Plate", "4x2", false}, {"2x4Tile", "2x4Plate", false},
        {"1x2Window", "4x2", false}, {"4x2", "4x2", true},       {"2x4Plate", "2x2", true},
        {"1x2Window", "4x2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + (c.below ? " under " : " onto ") + c.target);
        GameObject* target = Place("11111111-1111-4111-8111-111111111111", c.target, {0, 0, 0});
        // Half of each body height is the distance between centres when the faces touch. For two
        // bricks of equal height that is exactly one height.
        const float apart = (BodyHeight(c.held) + BodyHeight(c.target)) * 0.5f;
        // Starts with a 5 mm gap on the side the brick comes from, above or below; the snap must
        // close it.
        const float y = c.below ? -apart - 0.005f : apart + 0.005f;
        GameObject* held = Held(c.held, {0.003f, y, 0.002f});
        const SnapResult snap = Detector(held).CheckIfCanConnect();
        ASSERT_TRUE(snap.canSnap);
        EXPECT_NEAR(snap.position.y, c.below ? -apart : apart, 1e-5f);
        EXPECT_LT(OffGrid(held, snap, target), 1e-5f);
        scene.Destroy(held);
        scene.Destroy(target);
        // The next case places its target under the same id, so the store entry has to go along
        // with the object.
        world.store->Delete("11111111-1111-4111-8111-111111111111");
        Step();
    }
}

TEST_F(DetectorTest, AsManyPairsBelowAsAboveSnapsUpwards) {
    // A 1x1 between two 1x1s: its tube on the lower stud, its stud in the upper tube, the upper
    // brick 1 cm to the side.
    Place("11111111-1111-4111-8111-111111111111", "1x1", {0, 0, 0});
    Place("22222222-2222-4222-8222-222222222222", "1x1", {0.01f, 2 * Layer, 0});
    // Halfway between the two, 5 mm to the side of each, so neither neighbour is favoured by
    // sideways distance.
    GameObject* held = Held("1x1", {0.005f, Layer, 0});
    BrickAttachDetector& detector = Detector(held);
    // Establishes the tie, one pair below and one above; without it the result would say nothing
    // about how ties are settled.
    ASSERT_EQ(detector.GetFemaleConnectorsWithConnections().size(), 1u);
    ASSERT_EQ(detector.GetMaleConnectorsWithConnections().size(), 1u);
    const SnapResult snap = detector.CheckIfCanConnect();
    ASSERT_TRUE(snap.canSnap);
    // Only x tells the two outcomes apart: the lower brick would give 0, the upper gives 0.01. The
    // height is one Layer in either case.
    EXPECT_NEAR(snap.position.x, 0.01f, 1e-5f) << "under the upper brick";
    EXPECT_NEAR(snap.position.y, Layer, 1e-5f);
}

TEST_F(DetectorTest, OneTargetMetByTwoConnectorsCountsOnceWithTheNearer) {
    // The bricks stand 10 m apart so that they do not touch. The contacts are written by hand
    // below, and no frame runs between writing and reading them.
    GameObject* target = Place("11111111-1111-4111-8111-111111111111", "2x2", {5, 0, 0});
    GameObject* held = Held("2x2", {-5, 0, 0});
    auto& attach = *held->GetComponent<BrickAttach>();
    auto& targetAttach = *target->GetComponent<BrickAttach>();
    // The connector scripts indexed below belong to connector objects, so these are made first.
    targetAttach.MakeConnectorObjects();
    GameObject* t0 = &targetAttach.maleConnectorScripts[0]->gameObject();
    GameObject* t1 = &targetAttach.maleConnectorScripts[1]->gameObject();
    // Own connectors 0 and 1 touch target stud 0 (1 is nearer to it); own connector 2 touches
    // stud 1. Distances are between connector positions.
    std::vector<GameObject*> own;
    for (int i = 0; i < 3; ++i) own.push_back(&attach.femaleConnectorScripts[i]->gameObject());
    own[0]->transform().SetPosition(t0->transform().position() + glm::vec3(0.02f, 0, 0));
    own[1]->transform().SetPosition(t0->transform().position() + glm::vec3(0.01f, 0, 0));
    own[2]->transform().SetPosition(t1->transform().position());
    attach.femaleConnectorScripts[0]->connectorsCollidingWith = {t0};
    attach.femaleConnectorScripts[1]->connectorsCollidingWith = {t0};
    attach.femaleConnectorScripts[2]->connectorsCollidingWith = {t1};
    // Connector 0 is 2 cm from stud 0 and connector 1 is 1 cm from it, so connector 0 drops out.
    // Connector 2 stays, as it has stud 1 to itself. The order of the input is kept.
    EXPECT_EQ(BrickAttachDetector::ValidConnections(own),
              (std::vector<GameObject*>{own[1], own[2]}));
    // Distance decides between rivals: the connector that lost above is accepted when it is alone.
    EXPECT_EQ(BrickAttachDetector::ValidConnections({own[0]}), std::vector<GameObject*>{own[0]});
    EXPECT_TRUE(BrickAttachDetector::ValidConnections({}).empty());
}

TEST_F(DetectorTest, ASnapThatWouldOverlapAnotherBrickOrHasAScaledTargetIsRefused) {
    GameObject* target = Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0});
    GameObject* held = Held("4x2", {0.003f, Layer + 0.01f, 0.002f});
    // The same pose snaps before the blocker comes and again after it goes, which pins the refusal
    // in between on the blocker.
    ASSERT_TRUE(Detector(held).CheckIfCanConnect().canSnap);

    // A brick beside the target, one layer up, half in the way.
    GameObject* blocker = Place("22222222-2222-4222-8222-222222222222", "4x2", {2 * P, Layer, 0});
    EXPECT_FALSE(Detector(held).CheckIfCanConnect().canSnap);
    scene.Destroy(blocker);
    Step();
    ASSERT_TRUE(Detector(held).CheckIfCanConnect().canSnap);

    // Together with the 1.004 below this brackets the tolerance: 1 percent off unit scale is
    // refused, 0.4 percent is accepted.
    target->transform().SetLocalScale(glm::vec3(1.01f));
    EXPECT_FALSE(Detector(held).CheckIfCanConnect().canSnap);
    target->transform().SetLocalScale(glm::vec3(1.004f));
    EXPECT_TRUE(Detector(held).CheckIfCanConnect().canSnap) << "within the tolerance";
}

TEST_F(DetectorTest, ASideStudLevelsTheSnapAndTheSceneIsLeftAsItWas) {
    // A side-stud brick turned 30 degrees: its side studs face its +z.
    const glm::quat turned = Yaw(30);
    GameObject* target =
        Place("11111111-1111-4111-8111-111111111111", "1x2_1FaceSideStud", {0, 0, 0}, turned);
    BrickAttach& targetAttach = *target->GetComponent<BrickAttach>();
    targetAttach.MakeConnectorObjects();
    GameObject* side = nullptr;
    for (const auto& stud : targetAttach.maleConnectors) {
        // Separates the side stud from the upright ones by its tilt in the brick's own space,
        // which the 30 degree turn of the brick does not affect.
        if (stud->transform().localEulerAngles().x > 45.0f) side = stud;
    }
    ASSERT_TRUE(side);
    // A 1x1 lowered (along the side stud's up) onto it, lying on its side in front of the face.
    const glm::vec3 up = side->transform().up();
    // Sharing the stud's rotation makes the held brick's own up run along the stud's up, so its
    // tube faces the stud.
    const glm::quat lying = side->transform().rotation();
    // The offsets leave the underside 8.2 mm below the stud's position along up (0.002632 -
    // 0.014832 + 0.004 = -0.0082). The snap is expected at -0.014832, so the brick has to move
    // 6.632 mm further on.
    const glm::vec3 at = side->transform().position() +
                         up * (BodyHeight("1x1") * 0.5f + 0.002632f - 0.014832f + 0.004f);
    GameObject* held = Held("1x1", at, lying);
    // Recorded before the check, so that any trace it leaves in the scene, a changed parent
    // included, shows up below.
    Transform* heldParent = held->transform().parent();
    const glm::vec3 heldPos = held->transform().position();
    const glm::quat heldRot = held->transform().rotation();
    const glm::vec3 targetPos = target->transform().position();
    const glm::quat targetRot = target->transform().rotation();
    const glm::quat targetLocal = target->transform().localRotation();

    const SnapResult snap = Detector(held).CheckIfCanConnect();
    ASSERT_TRUE(snap.canSnap);
    EXPECT_LT(glm::distance(snap.rotation * glm::vec3(0, 1, 0), up), 1e-4f)
        << "the brick stands on the side stud";
    // Measured along the stud's up and not along y, since the brick lies on its side.
    const glm::vec3 underside = snap.position - up * (BodyHeight("1x1") * 0.5f);
    EXPECT_NEAR(glm::dot(underside - side->transform().position(), up), -0.014832f, 1e-5f);

    // Exact comparisons on purpose: asking for a snap may not shift either brick even by a
    // rounding error, or repeated checks would let them drift.
    EXPECT_EQ(held->transform().parent(), heldParent);
    EXPECT_EQ(held->transform().position(), heldPos);
    EXPECT_EQ(held->transform().rotation(), heldRot);
    EXPECT_EQ(target->transform().position(), targetPos);
    EXPECT_EQ(target->transform().rotation(), targetRot);
    EXPECT_EQ(target->transform().localRotation(), targetLocal);
}

TEST_F(DetectorTest, InALockedRoomOnlyTheOwnerGetsASnap) {
    Join(false);
    Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0});
    GameObject* held = Held("4x2", {0.003f, Layer + 0.01f, 0.002f});
    // Shows that being a non-owner is no obstacle while the room is unlocked, so the next refusal
    // comes from the lock.
    ASSERT_TRUE(Detector(held).CheckIfCanConnect().canSnap);
    parts.roomRules->SetLocked(true);  // locking is open to everyone
    EXPECT_FALSE(Detector(held).CheckIfCanConnect().canSnap);
    // Makes the local player the owner while the lock stays on.
    parts.roomRules->SetOwnerIdPrefix(UserId::GetShortId());
    EXPECT_TRUE(Detector(held).CheckIfCanConnect().canSnap);
    parts.roomRules->SetOwnerIdPrefix("");
    EXPECT_FALSE(Detector(held).CheckIfCanConnect().canSnap)
        << "before the download names an owner nobody builds in a locked room";
}

TEST_F(DetectorTest, AReleaseWithoutASnapGivesTheBrickBackToPhysicsTwoFramesLater) {
    Join();
    Run("hold 4x2");
    // High above the ground with no brick placed nearby, so the release finds nothing to snap to.
    Run("hand 0 1.5 0");
    // Qualified because the fixture's own Held, which takes a type and a pose, hides the inherited
    // one.
    GameObject* held = BuildingTest::Held();
    ASSERT_TRUE(held);
    auto* body = held->GetComponent<Rigidbody>();
    auto& detector = Detector(held);
    EXPECT_TRUE(detector.isBeingHeld);
    for (const auto& box : detector.colliders) EXPECT_TRUE(box->isTrigger()) << "while held";
    // Gravity and the kinematic flag are set to the opposite of what the release should restore,
    // so the values seen two frames later must come from it.
    body->SetUseGravity(false);
    body->SetIsKinematic(true);
    Run("release");
    EXPECT_FALSE(detector.isBeingHeld);
    for (const auto& box : detector.colliders) {
        EXPECT_FALSE(box->isTrigger());
        EXPECT_TRUE(box->enabled());
    }
    EXPECT_FALSE(RightHand().IsHovering(*held->GetComponent<XRGrabInteractable>()));
    // The colliders are solid at once, but the body follows on the second frame; the check between
    // the two steps fixes that delay.
    Step();
    EXPECT_TRUE(body->isKinematic()) << "not yet";
    Step();
    EXPECT_FALSE(body->isKinematic());
    EXPECT_TRUE(body->useGravity());
    EXPECT_TRUE(held->GetComponent<NetworkedObject>()->OwnedLocally());

    // Taken again before the two frames are up: it stays in the hand, without gravity.
    manager().SelectEnter(RightHand(), *held->GetComponent<XRGrabInteractable>());
    // This exit starts the two-frame wait, and the grab two lines down falls inside it. Gravity is
    // switched off by hand in between, so a late restore would be visible.
    manager().SelectExit(RightHand(), *held->GetComponent<XRGrabInteractable>());
    body->SetUseGravity(false);
    manager().SelectEnter(RightHand(), *held->GetComponent<XRGrabInteractable>());
    // One frame more than the wait, so a restore still pending from the exit would have run by
    // now.
    Step(3);
    EXPECT_FALSE(body->useGravity());
}

}  // namespace
}  // namespace tessellon::testing
