// Hands and grab interactables through the interaction manager: what a hand touches, what a
// grip takes, how a held object follows and is let go, and what ends a selection.
#include <glm/geometric.hpp>

#include "tests/platform/xr/xr_fixture.h"

namespace tessellon::testing {
namespace {

TEST_F(XRTest, AGripTakesTheNearestTouchedObjectAndItFollowsTheHand) {
    // Measured from (0, 1, 0), this cube is 0.08 m away and the next one 0.06 m, on opposite
    // sides. The farther one is made first, so taking objects in order of creation would give the
    // wrong answer.
    XRGrabInteractable* far = Cube("Far", {0.0f, 1.0f, 0.08f});
    XRGrabInteractable* near = Cube("Near", {0.0f, 1.0f, -0.06f});
    InteractionLog events;
    events.Watch(*far);
    events.Watch(*near);
    Step(2);
    EXPECT_TRUE(far->isHovered());
    EXPECT_TRUE(near->isHovered());
    std::vector<XRBaseInteractable*> targets;
    hand->GetValidTargets(targets);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], near) << "nearest first";

    Grip(true);
    Step();
    EXPECT_EQ(hand->firstInteractableSelected(), near);
    EXPECT_FALSE(far->isSelected());

    // The held cube keeps its origin on the attach point (the hand) wherever the hand goes.
    MoveHand({0.5f, 1.2f, 0.3f}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    Step(2);
    EXPECT_LT(glm::distance(near->transform().position(), glm::vec3(0.5f, 1.2f, 0.3f)), 1e-5f);
    EXPECT_LT(glm::abs(glm::dot(near->transform().rotation(),
                                glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)))) -
                  1.0f,
              1e-5f);

    Grip(false);
    Step();
    EXPECT_FALSE(near->isSelected());
    EXPECT_FALSE(hand->hasSelection());
    const auto seen = events.Take();
    // Looks for single entries instead of comparing the whole list, because the log also holds the
    // hover events of both cubes.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Near.SelectExit(Grabber)"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "Far.SelectEnter(Grabber)"), seen.end());
}

TEST_F(XRTest, AHeldGripDoesNotTakeWhatAnotherHandHoldsButPicksUpWhatArrives) {
    GameObject* otherObject = scene.CreateGameObject("Other");
    auto* other = otherObject->AddComponent<XRBaseInteractor>();
    // This second hand takes things only through the explicit SelectEnter below, never from a
    // grip.
    other->selectFromInput = false;
    XRGrabInteractable* cube = Cube("Cube", {0.0f, 1.0f, 0.0f});
    Step();
    // Done before the grip closes, so the cube is already held when the first hand reaches for it.
    ASSERT_TRUE(manager->SelectEnter(*other, *cube));
    Grip(true);
    Step(2);
    EXPECT_EQ(cube->firstInteractorSelecting(), other) << "a grip does not steal";

    // A brick made at the hand while the grip is held is taken (the picker's way).
    XRGrabInteractable* arrived = Cube("Arrived", {0.02f, 1.0f, 0.0f});
    Step(2);
    // No new press happens in between, so the selection has to come from the grip being held and
    // not from the moment it closed.
    EXPECT_EQ(hand->firstInteractableSelected(), arrived);
}

TEST_F(XRTest, ForcedSelectionsLastUntilLetGoAndEventsComeInteractorFirst) {
    // Three metres off, out of the hand's touch, so only the direct call to the manager can select
    // it.
    XRGrabInteractable* cube = Cube("Cube", {3.0f, 0.0f, 0.0f});
    Step();
    InteractionLog events;
    events.Watch(*hand);
    events.Watch(*cube);
    ASSERT_TRUE(manager->SelectEnter(*hand, *cube));
    // The exact comparison works only if Take also empties the log, so that each later check sees
    // just the events since the last one.
    EXPECT_EQ(events.Take(),
              (std::vector<std::string>{"Grabber.SelectEnter(Cube)", "Cube.SelectEnter(Grabber)"}));
    Step(5);
    EXPECT_TRUE(cube->isSelected()) << "no grip was ever pressed, nothing lets go";
    events.Take();  // the hand now hovers what it holds
    EXPECT_LT(glm::distance(cube->transform().position(), hand->transform().position()), 1e-5f);

    GameObject* leftObject = scene.CreateGameObject("Left");
    auto* left = leftObject->AddComponent<XRBaseInteractor>();
    // A transfer ends the old selection on both sides before the new one starts. The left hand is
    // not watched by the log, so its own SelectEnter is missing from the expected list.
    ASSERT_TRUE(manager->TransferSelection(*hand, *left, *cube));
    EXPECT_EQ(events.Take(),
              (std::vector<std::string>{"Grabber.SelectExit(Cube)", "Cube.SelectExit(Grabber)",
                                        "Cube.SelectEnter(Left)"}));
    EXPECT_EQ(cube->firstInteractorSelecting(), left);
    manager->SelectExit(*left, *cube);
    EXPECT_FALSE(cube->isSelected());
}

// A hand component that moves the attach point for a selection does it in selectEntering,
// before the grab puts the object on it (a brick taken where it lies).
TEST_F(XRTest, SelectEnteringComesBeforeTheGrabTakesHold) {
    XRGrabInteractable* cube = Cube("Cube", {3.0f, 0.0f, 0.0f});
    // A child of the hand used as its attach point, so the handler below can move the point
    // without moving the hand.
    GameObject* attach = scene.CreateGameObject("Attach", &hand->transform());
    hand->attachTransform = &attach->transform();
    Step();
    glm::vec3 seenAt(0.0f);
    // Runs inside SelectEnter. It notes where the cube is and puts the attach point there, so the
    // grab that follows has nowhere to pull the cube.
    hand->selectEntering.Subscribe([&](const InteractionEventArgs& args) {
        seenAt = args.interactableObject->transform().position();
        hand->GetAttachTransform().SetPosition(seenAt);
    });
    ASSERT_TRUE(manager->SelectEnter(*hand, *cube));
    EXPECT_EQ(seenAt, glm::vec3(3.0f, 0.0f, 0.0f)) << "where it was, not yet at the hand";
    // The cube follows the attach point, which now lies at (3, 0, 0), so it is still there after
    // two steps even though the hand is elsewhere.
    Step(2);
    EXPECT_LT(glm::distance(cube->transform().position(), glm::vec3(3.0f, 0.0f, 0.0f)), 1e-5f);
}

TEST_F(XRTest, InteractionLayersThatNoLongerMeetLetGo) {
    struct Case {
        const char* what;
        bool onInteractable;  // else the interactor's mask changes
    };
    // Each round breaks the match from one side only, since either mask alone must be enough to
    // end the selection.
    for (const Case c : {Case{"the object's mask set to none", true},
                         Case{"the hand's mask set to none", false}}) {
        SCOPED_TRACE(c.what);
        XRGrabInteractable* cube = Cube("Cube", {3.0f, 0.0f, 0.0f});
        Step();
        ASSERT_TRUE(manager->SelectEnter(*hand, *cube));
        InteractionLog events;
        events.Watch(*cube);
        if (c.onInteractable) {
            cube->SetInteractionLayers(InteractionLayers::Nothing);
        } else {
            hand->SetInteractionLayers(InteractionLayers::Nothing);
        }
        // Checked without a Step in between: the mask setter itself has to end the selection.
        EXPECT_FALSE(cube->isSelected()) << "let go at once";
        EXPECT_EQ(events.Take(), std::vector<std::string>{"Cube.SelectExit(Grabber)"});
        EXPECT_FALSE(manager->SelectEnter(*hand, *cube)) << "and it cannot be taken again";
        // Both masks are restored whichever was changed. The hand outlives the round, and a mask
        // left at Nothing would make the next SelectEnter fail.
        cube->SetInteractionLayers(InteractionLayers::Everything);
        hand->SetInteractionLayers(InteractionLayers::Everything);
        EXPECT_TRUE(manager->SelectEnter(*hand, *cube));
        manager->SelectExit(*hand, *cube);
        scene.Destroy(&cube->gameObject());
        Step();
    }
}

TEST_F(XRTest, DestroyingOrDisablingAHeldObjectCancelsItsSelection) {
    InteractionLog events;
    events.Watch(*hand);
    // The same hand and log serve both rounds, so each has to end with nothing held and its cube
    // gone.
    for (const bool destroy : {false, true}) {
        XRGrabInteractable* cube = Cube("Cube", {3.0f, 0.0f, 0.0f});
        Step();
        ASSERT_TRUE(manager->SelectEnter(*hand, *cube));
        Step();  // the hand hovers what it holds
        // Drops the events of taking and hovering, so the list compared below holds only the
        // ending.
        events.Take();
        if (destroy) {
            scene.Destroy(&cube->gameObject());
            Step();
        } else {
            // Disabling has to cancel the selection at once, while the destroyed cube is checked
            // after a step.
            cube->gameObject().SetActive(false);
        }
        EXPECT_FALSE(hand->hasSelection());
        // The selection ends before the hover, and both are marked canceled, unlike the plain
        // SelectExit of an ordinary release.
        EXPECT_EQ(events.Take(), (std::vector<std::string>{"Grabber.SelectExit(Cube) canceled",
                                                           "Grabber.HoverExit(Cube) canceled"}));
        // The disabled cube still exists and has to be removed here; the other one was destroyed
        // above.
        if (!destroy) scene.Destroy(&cube->gameObject());
        Step();
    }
}

TEST_F(XRTest, ReleaseGivesBackGravityAndThrowsWithTheHandsVelocity) {
    XRGrabInteractable* cube = Cube("Cube", {0.0f, 1.0f, 0.0f});
    auto* body = cube->GetComponent<Rigidbody>();
    // Switched on explicitly, so the later check can tell a restored setting from one that stayed
    // off.
    body->SetUseGravity(true);
    Step();
    ASSERT_TRUE(manager->SelectEnter(*hand, *cube));
    EXPECT_FALSE(body->useGravity()) << "no gravity while held";
    // The hand moves along +x at 1 m/s (tracked, not jumped).
    for (int i = 1; i <= 10; ++i) {
        // The last argument, false, marks this as tracked motion. Moving 0.02 m a step at 1 m/s
        // means a step of 0.02 s, and after ten steps the hand is at x = 0.2.
        MoveHand({0.02f * static_cast<float>(i), 1.0f, 0.0f}, glm::quat(1, 0, 0, 0), false);
        Step();
    }
    manager->SelectExit(*hand, *cube);
    EXPECT_TRUE(body->useGravity());
    EXPECT_NEAR(body->velocity().x, 1.0f, 0.05f);
    EXPECT_NEAR(body->velocity().y, 0.0f, 0.05f);

    // A pose set outright is a jump, not a throw.
    ASSERT_TRUE(manager->SelectEnter(*hand, *cube));
    // Without the last argument the pose counts as a jump. From x = 0.2 to 2.0 in one step of 0.02
    // s would otherwise be a throw at 90 m/s.
    MoveHand({2.0f, 1.0f, 0.0f});
    Step();
    manager->SelectExit(*hand, *cube);
    EXPECT_LT(glm::length(body->velocity()), 1e-4f);
}

TEST_F(XRTest, KinematicMovementHoldsTheBodyKinematicAndGivesItsSettingBack) {
    XRGrabInteractable* cube = Cube("Cube", {3.0f, 0.0f, 0.0f});
    // Set before the grab, as the body has to turn kinematic when the selection starts.
    cube->movementType = XRGrabInteractable::MovementType::Kinematic;
    auto* body = cube->GetComponent<Rigidbody>();
    Step();
    ASSERT_TRUE(manager->SelectEnter(*hand, *cube));
    EXPECT_TRUE(body->isKinematic());
    // The release gives back the body's own setting, here not kinematic, instead of leaving the
    // one used while held.
    manager->SelectExit(*hand, *cube);
    EXPECT_FALSE(body->isKinematic());
}

}  // namespace
}  // namespace tessellon::testing
