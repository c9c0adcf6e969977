// A hand's grip press on what it touches: a placed brick taken back into the hand, once per
// press, and not by a hand that must not.
#include "common/project_layers.h"
#include "platform/engine/log.h"
#include "platform/physics/rigidbody.h"
#include "snapping/temporarily_disable_hand.h"
#include "tests/snapping/hands_fixture.h"
#include "world/interactable_placed_brick.h"

namespace tessellon::testing {
namespace {

constexpr const char* A = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* B = "bbbbbbbb-2222-4222-8222-222222222222";

class QuickInteractorTest : public HandsTest {
public:
    QuickInteractor& Quick(Hand hand = Hand::Right) { return *Pieces(hand).quick; }
    BrickHover& Hover(Hand hand = Hand::Right) { return *Pieces(hand).hover; }
};

TEST_F(QuickInteractorTest, AGripOnAPlacedBrickHoldsTheSameBrickInThatHand) {
    Join();
    GameObject* placed = Place(A, "4x2", {0, 0, 0.5f});
    MoveHand({0.0f, 0.03f, 0.5f});
    Step();
    ASSERT_EQ(Hover().HoveredBrick(), placed) << "the brick under the hand lights up";

    Grip(Hand::Right, true);
    ASSERT_TRUE(StepUntil([&] { return HeldUuid(Hand::Right) == A; }));
    GameObject* held = HeldIn(Hand::Right);
    EXPECT_TRUE(Networked(held));
    EXPECT_EQ(Stored(A), held) << "the store knows the held brick under the uuid";
    EXPECT_TRUE(held->GetComponent<BrickAttach>()->Held);
    // Taken where it lay: the precision attach keeps it from jumping into the hand.
    EXPECT_LT(glm::distance(held->transform().position(), glm::vec3(0, 0, 0.5f)), 1e-4f);
    // The other player sees the held brick, which removes their placed copy.
    ASSERT_TRUE(StepUntil([&] { return PeerObject("4x2") != nullptr; }));

    // Still gripping: nothing more happens, however long.
    Settle(10);
    EXPECT_EQ(HeldUuid(Hand::Right), A);
    EXPECT_EQ(scene.FindObjectsOfType<BuildingBrickSync>().size(), 1u);
}

TEST_F(QuickInteractorTest, TheHandActsOnlyOnWhatItHighlightsAndThatIsLive) {
    Join();
    GameObject* a = Place(A, "4x2", {0, 0, 0.5f});
    MoveHand({0.0f, 0.03f, 0.5f});
    Step();
    ASSERT_EQ(Quick().HoveredObjects().size(), 1u);

    // Deactivated while touching: dropped at the press, nothing is taken.
    a->SetActive(false);
    Grip(Hand::Right, true);
    Step(3);
    EXPECT_TRUE(Quick().HoveredObjects().empty());
    EXPECT_FALSE(Networked(Stored(A)));
    EXPECT_FALSE(HeldIn(Hand::Right));
    Grip(Hand::Right, false);
    Step();

    // Touched before the room was locked: the lock keeps it out of reach at the press.
    Place(B, "4x2", {0.2f, 0, 0.5f});
    MoveHand({0.2f, 0.03f, 0.5f});
    Step();
    ASSERT_EQ(Quick().HoveredObjects().size(), 1u);
    Quick().interactionMask &= ~(1u << PlacedLegoLayer);
    Grip(Hand::Right, true);
    Step(3);
    EXPECT_FALSE(Networked(Stored(B)));
    EXPECT_FALSE(HeldIn(Hand::Right));
}

// Setting a held brick down on a placed one with the grip still down: the hand keeps its own
// brick and the placed one stays placed. The brick hover lights the placed brick up again a frame
// after the hand took hold, and a brick taken where it lay hangs below the hand, so the placed
// brick can be the nearest thing the hand touches.
TEST_F(QuickInteractorTest, AHandHoldingABrickLeavesThePlacedBrickItComesToTouch) {
    Join();
    Place(A, "4x2", {0, 0, 0.5f});
    // A loose brick lying still away from it.
    MoveHand({0.4f, 0.3f, 0.5f});
    const std::string held = Run("hold 2x2 -16777216 right");
    ASSERT_NE(held.find("\"held\""), std::string::npos) << held;
    const std::string mine = HeldUuid(Hand::Right);
    ASSERT_NE(Run("release right").find("\"released\""), std::string::npos);
    GameObject* loose = Stored(mine);
    ASSERT_TRUE(loose);
    // Resting as on a table (the scene has no floor).
    auto* body = loose->GetComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity({0, 0, 0});
    loose->transform().SetPosition({0.4f, 0.3f, 0.5f});

    // Taken by the grip from 3.5 cm above: it stays 3.5 cm under the hand.
    MoveHand({0.4f, 0.335f, 0.5f});
    Grip(Hand::Right, true);
    ASSERT_TRUE(StepUntil([&] { return HeldUuid(Hand::Right) == mine; }));
    MoveHand({0.0f, 0.02f, 0.5f});
    Settle(10);
    ASSERT_FALSE(Quick().HoveredObjects().empty()) << "the hand touches the placed brick";
    EXPECT_EQ(HeldUuid(Hand::Right), mine);
    EXPECT_FALSE(Networked(Stored(A))) << "the placed brick was pulled back into a full hand";
}

TEST_F(QuickInteractorTest, AHandWhoseGrabIsLockedTakesNothing) {
    Join();
    Place(A, "4x2", {0, 0, 0.5f});
    MoveHand({0.0f, 0.03f, 0.5f});
    Step();
    Pieces(Hand::Right).lock->TemporarilyDisable();
    Grip(Hand::Right, true);
    Step(5);
    EXPECT_FALSE(Networked(Stored(A))) << "the grab lock also holds the grip press";
    // The lock ends; the grip still down is the same press, which now acts.
    ASSERT_TRUE(StepUntil([&] { return HeldUuid(Hand::Right) == A; }));
}

TEST_F(QuickInteractorTest, AGripAlreadyDownWhenTheHandStartsIsNotAPress) {
    Join();
    Place(A, "4x2", {0, 0, 0.5f});
    // As after a scene reload with the grip held: the hand's quick interactor is new while the
    // grip is down.
    Grip(Hand::Right, true);
    QuickInteractor& old = Quick();
    old.SetEnabled(false);
    auto* fresh = old.gameObject().AddComponent<QuickInteractor>();
    fresh->brickHover = &Hover();
    Step();
    EXPECT_TRUE(fresh->interacting());
    // It comes to touch the brick with the grip still down from before.
    MoveHand({0.0f, 0.03f, 0.5f});
    Step(3);
    ASSERT_EQ(fresh->HoveredObjects().size(), 1u);
    EXPECT_FALSE(Networked(Stored(A)));
    // Let up and pressed again: a press.
    Grip(Hand::Right, false);
    Step(2);
    EXPECT_FALSE(fresh->interacting());
    Grip(Hand::Right, true);
    ASSERT_TRUE(StepUntil([&] { return HeldUuid(Hand::Right) == A; }));
}

}  // namespace
}  // namespace tessellon::testing
