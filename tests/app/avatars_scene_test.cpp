// Avatars between two players in one room: appearance, gestures, the name label, the voice
// rules and the head's bricks, through the game's own avatar template.
#include <gtest/gtest.h>

#include "assets/avatar_pictures.h"
#include "avatars/avatar_nickname_model.h"
#include "avatars/change_hand_gesture.h"
#include "avatars/enable_finger_collider_for_self.h"
#include "avatars/force_hand_point.h"
#include "avatars/hand.h"
#include "avatars/hand_animator.h"
#include "avatars/hand_reference.h"
#include "avatars/set_hand_colors.h"
#include "avatars/sync_voice_with_settings.h"
#include "backend/user_id.h"
#include "catalogue/color_int.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/avatar_voice.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "snapping/brick_attach.h"
#include "snapping/set_color_on_prefab_brick.h"
#include "tests/app/avatar_players.h"

namespace tessellon::testing {
namespace {

// Packed integers, the form in which the settings and the look hand colours around; Bytes unpacks
// them to compare with materials and bricks.
const int Red = ColorInt(220, 40, 40).GetInt();
const int Green = ColorInt(60, 180, 75).GetInt();
const int Blue = ColorInt(20, 40, 120).GetInt();
const int Teal = ColorInt(0, 150, 150).GetInt();
const int Orange = ColorInt(255, 140, 0).GetInt();

Color32 Bytes(int colorInt) {
    return ColorInt::IntToColor32(colorInt);
}

// The slot is an index into the renderer's shared materials and is not checked, so the hat needs a
// MeshRenderer with at least slot + 1 materials.
Color32 MaterialColor(const Handle<GameObject>& hat, std::size_t slot) {
    return hat->GetComponent<MeshRenderer>()->sharedMaterials()[slot]->color().ToColor32();
}

// Gives null for an unknown name, while the callers use the result directly, so the names passed
// in have to match the parts of the avatar template.
GameObject* Part(Avatar* avatar, const char* name) {
    Transform* found = avatar->transform().Find(name);
    return found ? &found->gameObject() : nullptr;
}

// A's look is set before the join, so the first half checks the state a newly joined player
// receives; the second half changes it while both are connected.
TEST_F(AvatarPlayersTest, EachPlayerSeesTheOthersNicknameAndLookAndEveryChange) {
    a->settings->SetPrimaryAvatarColor(Red);
    a->settings->SetSecondaryAvatarColor(Green);
    a->settings->SetAvatarEyes(3);
    a->settings->SetAvatarMouth(5);
    a->settings->SetAvatarHat(2);
    a->settings->SetAvatarHatColor(Teal);
    ASSERT_TRUE(JoinBoth());
    // JoinBoth promises that the copies exist, not that their values have arrived, hence a second
    // wait on the values themselves.
    ASSERT_TRUE(FramesUntil([&] {
        auto* look = b->LookOf(*a);
        return look && look->Nickname() == "Alice" && look->AvatarHatColor() == Teal;
    }));
    AvatarNicknameSync* look = b->LookOf(*a);
    EXPECT_EQ(look->nameText->text(), "Alice");
    // Both players run in one process and share its user id, so the id that A sent can be compared
    // with the one read here.
    EXPECT_EQ(look->ShortId(), UserId::GetShortId());
    EXPECT_EQ(look->eyesImage->sprite, AvatarPictures::EyesPath(3));
    EXPECT_EQ(look->mouthImage->sprite, AvatarPictures::MouthPath(5));
    // Hat number n shows hats[n - 2]: number 2 gives index 0, and number 5 further down gives
    // index 3.
    ASSERT_EQ(look->hats.size(), 4u);
    EXPECT_TRUE(look->hats[0]->activeSelf()) << "hat 2 is the first hat";
    for (std::size_t i = 1; i < look->hats.size(); ++i) EXPECT_FALSE(look->hats[i]->activeSelf());
    EXPECT_EQ(MaterialColor(look->hats[0], 0), Bytes(Teal));
    ASSERT_FALSE(look->primaryHeadBricks.empty());
    for (const auto& brick : look->primaryHeadBricks) {
        EXPECT_EQ(brick->GetComponent<BrickAttach>()->Color(), Bytes(Red));
    }
    for (const auto& brick : look->secondaryHeadBricks) {
        EXPECT_EQ(brick->GetComponent<BrickAttach>()->Color(), Bytes(Green));
    }
    ASSERT_EQ(look->setHandColors.size(), 2u);
    for (const auto& hand : look->setHandColors) {
        EXPECT_EQ(hand->color2.ToColor32(), Bytes(Red)) << "primary on slot 1";
        EXPECT_EQ(hand->color1.ToColor32(), Bytes(Green)) << "secondary on slot 0";
    }
    EXPECT_TRUE(look->nameText->enabled());
    EXPECT_TRUE(look->face->activeSelf());
    // A player never sees their own name or face.
    auto* own = a->Local()->GetComponent<AvatarNicknameSync>();
    EXPECT_TRUE(own->isSelf());
    EXPECT_FALSE(own->nameText->enabled());
    EXPECT_FALSE(own->nameText->gameObject().activeInHierarchy()) << "its plate goes too";
    EXPECT_FALSE(own->face->activeSelf());
    EXPECT_EQ(own->Nickname(), "Alice");
    EXPECT_FALSE(b->LookOf(*a)->isSelf());

    // Later changes of the settings reach the other player at once.
    a->settings->SetAvatarHat(5);
    a->settings->SetAvatarHatColor(Orange);
    a->settings->SetPrimaryAvatarColor(Blue);
    a->settings->SetNickname("Alicia");
    // The pointer still names the copy from before the changes, so the wait succeeds only when
    // they update that copy in place.
    ASSERT_TRUE(FramesUntil([&] {
        // The hat number is not awaited here; the hat checks below count on that change, made
        // first, arriving no later than these three.
        return look->nameText->text() == "Alicia" && look->PrimaryAvatarColor() == Blue &&
               look->AvatarHatColor() == Orange;
    }));
    // This is the hat object named "Bob", not the player of that name.
    const Handle<GameObject>& bob = look->hats[3];
    EXPECT_EQ(bob->name(), "Bob");
    EXPECT_TRUE(bob->activeSelf());
    EXPECT_FALSE(look->hats[0]->activeSelf());
    EXPECT_EQ(MaterialColor(bob, 1), Bytes(Orange))
        << "Bob takes the colour on its second material";
    // The first material stays white, which shows that the hat colour goes to one slot of this hat
    // and not to both.
    EXPECT_EQ(MaterialColor(bob, 0), Color::White().ToColor32());
    EXPECT_EQ(MaterialColor(look->hats[0], 0), Bytes(Orange)) << "every hat, shown or not";
    for (const auto& brick : look->primaryHeadBricks) {
        EXPECT_EQ(brick->GetComponent<BrickAttach>()->Color(), Bytes(Blue));
    }
    EXPECT_EQ(look->setHandColors[0]->color2.ToColor32(), Bytes(Blue));
    // And B's own look reached A the same way.
    ASSERT_TRUE(FramesUntil([&] { return a->LookOf(*b) && a->LookOf(*b)->Nickname() == "Bob"; }));
}

// The numbers go straight into A's model, past the settings. The fallback is picture 1 and no hat,
// and a second bad number on the same avatar adds no further warning.
TEST_F(AvatarPlayersTest, NumbersWithoutAPictureOrHatShowTheDefaultAndAreLoggedOncePerAvatar) {
    ASSERT_TRUE(JoinBoth());
    // What a client that sends anything might write into its own model.
    auto* own = a->Local()->GetComponent<AvatarNicknameSync>();
    own->SetAvatarEyes(40);
    own->SetAvatarMouth(0);
    own->SetAvatarHat(17);
    AvatarNicknameSync* look = nullptr;
    ASSERT_TRUE(FramesUntil([&] {
        // Assigned inside the condition, so that the checks after the wait work on the copy that
        // was found.
        look = b->LookOf(*a);
        return look && look->AvatarHat() == 17;
    }));
    EXPECT_EQ(look->eyesImage->sprite, AvatarPictures::EyesPath(1));
    EXPECT_EQ(look->mouthImage->sprite, AvatarPictures::MouthPath(1));
    for (const auto& hat : look->hats) EXPECT_FALSE(hat->activeSelf());
    own->SetAvatarEyes(41);
    own->SetAvatarHat(18);
    // Eyes 41 was written before hat 18, so once the hat has arrived the zero count below is meant
    // to cover a number that B has already received.
    ASSERT_TRUE(FramesUntil([&] { return look->AvatarHat() == 18; }));
    // Both copies log the same client id into the one capture of this process, so the counts below
    // add up over the two scenes.
    const std::string who = "of client " + std::to_string(a->room->clientID());
    // Once on each of the two copies of A's avatar (A's own and B's).
    EXPECT_EQ(log.Count(LogLevel::Warning, "Eyes number 40 " + who), 2);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Eyes number 41"), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Hat number 17 " + who), 2);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Mouth number 0 " + who), 2);
    // A valid number shows again.
    own->SetAvatarEyes(2);
    ASSERT_TRUE(
        FramesUntil([&] { return look->eyesImage->sprite == AvatarPictures::EyesPath(2); }));
}

// One hand's pose, with values from 0 to 1: flex closes the hand, point 1 is a stretched index
// finger and thumbsUp 1 a raised thumb.
struct Gesture {
    float flex, point, thumbsUp;
};

// Reads the hand's room model rather than its animator, so the same call serves the owner's avatar
// and the copy at the other player.
Gesture GestureOf(Avatar* avatar, bool left) {
    GameObject* hand = Part(avatar, left ? "LeftHand" : "RightHand");
    RoomModel* model = hand->GetComponent<ChangeHandGesture>()->model();
    return {model->GetFloat(HandGestureModel::flex), model->GetFloat(HandGestureModel::point),
            model->GetFloat(HandGestureModel::thumbsUp)};
}

TEST_F(AvatarPlayersTest, TheOwnersHandPosesArriveAtTheOtherCopyAndDriveItsAnimation) {
    ASSERT_TRUE(JoinBoth());
    a->input->SetGrip(Hand::Left, 0.6f);
    a->input->SetControllerButton(Hand::Left, ControllerButton::IndexNearTouch, true);
    // Absorbs float rounding; the poses compared here lie far more than 1e-4 apart.
    auto near = [](float x, float y) { return std::abs(x - y) < 1e-4f; };
    ASSERT_TRUE(FramesUntil([&] {
        const Gesture g = GestureOf(b->CopyOf(*a), true);
        return near(g.flex, 0.6f) && near(g.point, 0.0f) && near(g.thumbsUp, 1.0f);
    })) << "a finger on the trigger lowers it, a free thumb stands up";
    // No input was given for this hand: a grip of 0 leaves flex at 0, and with no near touch
    // reported both the index finger and the thumb stay up.
    const Gesture right = GestureOf(b->CopyOf(*a), false);
    EXPECT_TRUE(near(right.flex, 0) && near(right.point, 1) && near(right.thumbsUp, 1));
    // The model's values reach the animator in two ways: flex as a named parameter, point and
    // thumbsUp as the weights of their layers.
    auto* animator = Part(b->CopyOf(*a), "LeftHand")->GetComponentInChildren<HandAnimator>();
    EXPECT_FLOAT_EQ(animator->GetFloat(HandAnimator::StringToHash("Flex")), 0.6f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(HandAnimator::PointLayer), 0.0f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(HandAnimator::ThumbLayer), 1.0f);

    // Holding something closes the hand with index and thumb down.
    auto* held = a->scene.CreateGameObject("Held")->AddComponent<XRGrabInteractable>();
    a->Frame();
    // Selected through the manager, without an overlap or a grip pull. The grip input is still
    // 0.6, so a flex of 1 can come only from holding something.
    ASSERT_TRUE(XRInteractionManager::Find(a->scene)->SelectEnter(*a->leftGrabber, *held));
    ASSERT_TRUE(FramesUntil([&] {
        const Gesture g = GestureOf(b->CopyOf(*a), true);
        return near(g.flex, 1) && near(g.point, 0) && near(g.thumbsUp, 0);
    }));
    EXPECT_TRUE(near(GestureOf(b->CopyOf(*a), false).flex, 0)) << "the other hand holds nothing";
}

// Calls the zone's trigger methods by hand and steps the clock itself, so the fade can be measured
// without moving a finger through physics.
TEST_F(AvatarPlayersTest, PointZonesForceThePointingPoseAndFadeItOverATenthOfASecond) {
    ASSERT_TRUE(JoinBoth());
    GameObject* hand = Part(a->Local(), "RightHand");
    auto* driver = hand->GetComponent<avatars::Hand>();
    ASSERT_TRUE(driver->isLocalHand());
    EXPECT_FALSE(Part(b->CopyOf(*a), "RightHand")->GetComponent<avatars::Hand>()->isLocalHand());
    // Both near touches put index and thumb down, so the hand starts at flex 0.2 and point 0, and
    // the forced pose has a long way to move them.
    a->input->SetControllerButton(Hand::Right, ControllerButton::IndexNearTouch, true);
    a->input->SetControllerButton(Hand::Right, ControllerButton::ThumbNearTouch, true);
    a->input->SetGrip(Hand::Right, 0.2f);
    Frames(10);
    Gesture g = GestureOf(a->Local(), false);
    EXPECT_NEAR(g.flex, 0.2f, 1e-4f);
    EXPECT_NEAR(g.point, 0.0f, 1e-4f);

    // Two overlapping zones: entered both, left one.
    GameObject* zoneObject = a->scene.CreateGameObject("PointZone");
    auto* zone = zoneObject->AddComponent<ForceHandPoint>();
    Collider* finger = hand->GetComponentInChildren<SphereCollider>();
    // One zone reporting the same finger twice stands for two zones: the entries are counted, so a
    // single exit must not release the pose.
    zone->OnTriggerEnter(*finger);
    zone->OnTriggerEnter(*finger);
    // Steps of 0.01 s end after the fifth, at about 0.05 s. The bound of 0.049 keeps rounding in
    // the sum from adding a sixth.
    const double start = a->scene.time().time;
    while (a->scene.time().time - start < 0.049) a->Frame(0.01f);
    g = GestureOf(a->Local(), false);
    // Halfway from 0.2 to 1 is 0.6. One step of 0.01 s moves flex by 0.08 and point by 0.1, so the
    // tolerance of 0.06 catches a fade that is a whole step off.
    EXPECT_NEAR(g.flex, 0.2f + 0.8f * 0.5f, 0.06f) << "halfway after 0.05 s";
    EXPECT_NEAR(g.point, 0.5f, 0.06f);
    // Ten frames of 1/72 s are about 0.14 s, enough to finish a fade of 0.1 s; the later calls
    // rely on the same sum.
    Frames(10);
    g = GestureOf(a->Local(), false);
    EXPECT_NEAR(g.flex, 1.0f, 1e-4f);
    EXPECT_NEAR(g.point, 1.0f, 1e-4f);
    EXPECT_NEAR(g.thumbsUp, 0.0f, 1e-4f);
    zone->OnTriggerExit(*finger);
    Frames(10);
    EXPECT_TRUE(driver->pointLock()) << "still inside the other zone";
    EXPECT_NEAR(GestureOf(a->Local(), false).point, 1.0f, 1e-4f);
    zone->OnTriggerExit(*finger);
    // The lock ends with the last exit itself, before any frame; the pose then takes its time to
    // fade back.
    EXPECT_FALSE(driver->pointLock());
    Frames(10);
    g = GestureOf(a->Local(), false);
    EXPECT_NEAR(g.flex, 0.2f, 1e-4f) << "faded back out";
    EXPECT_NEAR(g.point, 0.0f, 1e-4f);
    ASSERT_TRUE(
        FramesUntil([&] { return std::abs(GestureOf(b->CopyOf(*a), false).flex - 0.2f) < 1e-4f; }));
}

TEST_F(AvatarPlayersTest, TheNameLabelHangsAboveTheOtherHeadFacingTheViewer) {
    ASSERT_TRUE(JoinBoth());
    a->rig.head->transform().SetPosition({1, 1.5f, 2});
    b->rig.head->transform().SetPosition({1, 1.5f, -2});
    a->Local()->transform().SetLocalScale(glm::vec3(2.0f));
    auto* look = b->LookOf(*a);
    const glm::vec3 head(1, 1.5f, 2);
    ASSERT_TRUE(FramesUntil([&] { return glm::distance(look->head->position(), head) < 1e-3f; }));
    // The wait ends as soon as the head is in place; two more frames let the label follow it.
    Frames(2);
    const Transform& label = look->nameText->transform();
    EXPECT_LT(glm::distance(label.position(), head + glm::vec3(0, 0.3f, 0)), 1e-3f)
        << "the copy's scale is its own: A's local scale does not travel";
    look->root->SetLocalScale(glm::vec3(2.0f));
    // Scaling the root can shift what hangs under it, so the head is waited for again before the
    // label is measured.
    ASSERT_TRUE(FramesUntil([&] { return glm::distance(look->head->position(), head) < 1e-3f; }));
    Frames(1);
    EXPECT_LT(glm::distance(label.position(), head + glm::vec3(0, 0.6f, 0)), 1e-3f)
        << "0.3 times the avatar's height scale above the head";
    // Read from the viewer's side: the label's forward points from the viewer's eyes through it.
    const glm::vec3 fromViewer =
        glm::normalize(label.position() - b->rig.head->transform().position());
    // The label hangs 0.6 above eye height at a distance of 4, so its direction has a z of about
    // 0.989. A label turned only about the vertical axis would reach that value and fail; 0.9999
    // allows less than one degree.
    EXPECT_GT(glm::dot(label.forward(), fromViewer), 0.9999f);
    // The player's own label is never placed.
    auto* own = a->Local()->GetComponent<AvatarNicknameSync>();
    EXPECT_EQ(own->nameText->transform().localPosition(), glm::vec3(0.0f));
}

// Walks one voice through A's own switches first and then, on B's copy, through what the listener
// controls.
TEST_F(AvatarPlayersTest, VoiceFollowsTheMicrophonePushToTalkAndTheMuteButton) {
    ASSERT_TRUE(JoinBoth());
    Frames(2);
    auto* mine = a->Local()->GetComponent<SyncVoiceWithSettings>();
    AvatarVoice* voice = mine->voice.Get();
    ASSERT_TRUE(mine->isSelf());
    EXPECT_FALSE(voice->mute) << "the microphone is on by default";
    a->settings->SetMicrophoneEnabled(false);
    // No frame runs in between, so the setting has to act on the voice at the moment it changes.
    EXPECT_TRUE(voice->mute);
    a->settings->SetMicrophoneEnabled(true);
    EXPECT_FALSE(voice->mute);

    a->settings->SetPushToTalkEnabled(true);
    // Push-to-talk is checked a frame after each change, because the key and the thumbstick are
    // read from the input while the scene runs.
    Frames(1);
    EXPECT_TRUE(voice->mute) << "push-to-talk: silent until pressed";
    a->input->SetKey(Key::T, true);
    Frames(1);
    EXPECT_FALSE(voice->mute);
    // The key is released before the thumbstick goes down, so the next check rests on the
    // thumbstick alone.
    a->input->SetKey(Key::T, false);
    a->input->SetControllerButton(Hand::Right, ControllerButton::ThumbstickClick, true);
    Frames(1);
    EXPECT_FALSE(voice->mute) << "or a thumbstick held down";
    a->settings->SetMicrophoneEnabled(false);
    Frames(1);
    EXPECT_TRUE(voice->mute) << "never while the microphone is off";
    // Puts the input and both settings back as they were, so that the voice is open when the mute
    // button is tried.
    a->input->SetControllerButton(Hand::Right, ControllerButton::ThumbstickClick, false);
    a->settings->SetMicrophoneEnabled(true);
    a->settings->SetPushToTalkEnabled(false);
    Frames(1);
    EXPECT_FALSE(voice->mute);
    mine->SetMuted(true);
    EXPECT_FALSE(mine->Muted()) << "the local avatar ignores the mute button";

    // From here on it is B's copy of A's voice, which is why B's settings are the ones being
    // changed.
    auto* theirs = b->CopyOf(*a)->GetComponent<SyncVoiceWithSettings>();
    AvatarVoice* heard = theirs->voice.Get();
    ASSERT_FALSE(theirs->isSelf());
    EXPECT_FALSE(heard->mute);
    b->settings->SetOtherPlayersMicsEnabled(false);
    EXPECT_TRUE(heard->mute) << "hearing other players is off";
    b->settings->SetOtherPlayersMicsEnabled(true);
    EXPECT_FALSE(heard->mute);
    theirs->ToggleMuted();
    EXPECT_TRUE(theirs->Muted());
    EXPECT_TRUE(heard->mute);
    // The setting and the mute button are separate reasons for silence: lifting one must not lift
    // the other.
    b->settings->SetOtherPlayersMicsEnabled(false);
    b->settings->SetOtherPlayersMicsEnabled(true);
    EXPECT_TRUE(heard->mute) << "a muted player stays muted when the setting comes back on";
    theirs->ToggleMuted();
    EXPECT_FALSE(heard->mute);
}

TEST_F(AvatarPlayersTest, HeadBricksCarryTheOwnersClientIdAndOnlyTheOwnFingerTouches) {
    ASSERT_TRUE(JoinBoth());
    Frames(2);
    for (AvatarPlayer* viewer : {a.get(), b.get()}) {
        Avatar* copy = viewer == a.get() ? a->Local() : viewer->CopyOf(*a);
        auto bricks = copy->gameObject().GetComponentsInChildren<BrickAttach>(true);
        ASSERT_FALSE(bricks.empty());
        for (BrickAttach* brick : bricks) {
            // The id is that of the avatar's owner and not of the viewer, so both passes compare
            // with A's.
            EXPECT_EQ(brick->headClientId, a->room->clientID());
            EXPECT_TRUE(brick->isPlayerHead);
        }
        for (auto* finger :
             copy->gameObject().GetComponentsInChildren<EnableFingerColliderForSelf>()) {
            // The same finger is switched on in A's scene and off on B's copy, so a remote hand
            // presses nothing at B.
            EXPECT_EQ(finger->fingerCollider->enabled(), viewer == a.get());
        }
    }
}

}  // namespace
}  // namespace tessellon::testing
