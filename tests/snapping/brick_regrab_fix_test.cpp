// The handover of a held brick from one hand to the other: one selection moving over, with no
// release (no snap, no gravity) in between, and the losing hand locked for a moment.
#include "platform/physics/box_collider.h"
#include "snapping/brick_attach_detector.h"
#include "snapping/temporarily_disable_hand.h"
#include "tests/snapping/hands_fixture.h"

namespace tessellon::testing {
namespace {

constexpr const char* Base = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* Near = "cccccccc-3333-4333-8333-333333333333";

using BrickRegrabFixTest = HandsTest;

TEST_F(BrickRegrabFixTest, TheOtherHandTakesTheBrickWithoutAReleaseInBetween) {
    Join();
    // A base right under the brick: a release would snap the brick onto it.
    Place(Base, "4x2", {0, 0, 0.5f});
    // And a placed brick in the losing hand's reach, for its grip while it is locked.
    Place(Near, "2x2", {0.3f, 0, 0.5f});
    ASSERT_NE(Run("hold 4x2 right").find("held"), std::string::npos);
    MoveHand({0.01f, 0.08f, 0.51f}, Hand::Right);
    GameObject* brick = HeldIn(Hand::Right);
    ASSERT_TRUE(brick);
    const std::string uuid = HeldUuid(Hand::Right);
    auto* detector = brick->GetComponent<BrickAttachDetector>();
    auto* body = brick->GetComponent<Rigidbody>();
    const InteractionLayerMask layers = RightHand().interactionLayers();

    MoveHand({0.01f, 0.08f, 0.51f}, Hand::Left);
    Step();
    ASSERT_EQ(Pieces(Hand::Left).hover->HoveredBrick(), brick);
    Grip(Hand::Left, true);
    ASSERT_TRUE(StepUntil([&] { return HeldIn(Hand::Left) == brick; }));

    EXPECT_FALSE(HeldIn(Hand::Right));
    EXPECT_EQ(Stored(uuid), brick) << "still the held brick: no snap was tried";
    EXPECT_TRUE(Networked(brick));
    EXPECT_TRUE(detector->isBeingHeld);
    EXPECT_FALSE(body->useGravity());
    for (const Handle<BoxCollider>& box : detector->colliders) EXPECT_TRUE(box->isTrigger());
    EXPECT_TRUE(brick->GetComponent<BrickAttach>()->Held);

    // The losing hand grabs nothing for 0.4 s, not even through a grip press.
    ASSERT_TRUE(Pieces(Hand::Right).lock->locked());
    EXPECT_EQ(RightHand().interactionLayers(), InteractionLayers::Nothing);
    MoveHand({0.3f, 0.03f, 0.5f}, Hand::Right);
    Grip(Hand::Right, true);
    Step(2);
    EXPECT_FALSE(Networked(Stored(Near)));
    Grip(Hand::Right, false);
    // A second lock meanwhile does not stretch the first.
    const double lockedAt = scene.time().time;
    Pieces(Hand::Right).lock->TemporarilyDisable();
    ASSERT_TRUE(StepUntil([&] { return !Pieces(Hand::Right).lock->locked(); }));
    EXPECT_LT(scene.time().time - lockedAt, TemporarilyDisableHand::LockSeconds);
    EXPECT_EQ(RightHand().interactionLayers(), layers);

    // Let go by the new hand over the base: now it snaps.
    Grip(Hand::Left, false);
    ASSERT_TRUE(StepUntil([&] { return Stored(uuid) && !Networked(Stored(uuid)); }));
}

}  // namespace
}  // namespace tessellon::testing
