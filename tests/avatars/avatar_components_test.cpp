// The avatar components on objects built by hand: the look applied from a model, the hands'
// colours and animation, the editor's controls and the preview avatar.
#include <algorithm>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "assets/avatar_hats.h"
#include "assets/avatar_pictures.h"
#include "avatars/adjust_hand_collider_on_pose.h"
#include "avatars/avatar_editor_menu.h"
#include "avatars/avatar_face_getter.h"
#include "avatars/avatar_look.h"
#include "avatars/avatar_nickname_model.h"
#include "avatars/avatar_nickname_sync.h"
#include "avatars/change_hand_gesture.h"
#include "avatars/hand_animator.h"
#include "avatars/menu_avatar_manager.h"
#include "avatars/set_hand_colors.h"
#include "catalogue/color_int.h"
#include "picker/color_carousel.h"
#include "platform/engine/math.h"
#include "platform/physics/box_collider.h"
#include "platform/render/material.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/room/avatar_voice.h"
#include "platform/storage/memory_key_value_store.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "session/slider_control.h"
#include "settings/user_settings.h"
#include "tests/platform/engine/scene_fixture.h"

namespace tessellon::testing {
namespace {

// Holds nothing but the schema's defaults, so a test sees what a component shows before any value
// is set.
std::shared_ptr<RoomModel> FreshModel(const ModelSchema& schema) {
    return std::make_shared<RoomModel>(ModelRef{}, DefaultState(schema), true);
}

std::shared_ptr<Material> Named(const char* name) {
    return std::make_shared<Material>(name);
}

// Three pictures of each kind and three hidden hats. The tests use numbers up to these limits and
// just beyond them.
class AvatarLookTest : public SceneTest {
protected:
    AvatarLookTest() {
        GameObject* faces = scene.CreateGameObject("Faces");
        faces->SetTag(AvatarFaceGetter::Tag);
        auto* getter = faces->AddComponent<AvatarFaceGetter>();
        // Pictures are numbered from 1 while the vectors count from 0, so picture n sits at index
        // n - 1.
        for (int n = 1; n <= 3; ++n) {
            getter->eyes.push_back(AvatarPictures::EyesPath(n));
            getter->mouths.push_back(AvatarPictures::MouthPath(n));
        }
        // The order matters: hat number 2 means the first entry, and Shown lists the flags in the
        // same sequence. The name Bob also matters, because colouring depends on it.
        for (const char* name : {"TopHat", "Cap", "Bob"}) {
            GameObject* hat = scene.CreateGameObject(name);
            auto* renderer = hat->AddComponent<MeshRenderer>();
            // Two materials per hat make it visible which slot took the colour. In slot order they
            // are Trim at 0 and Hat at 1.
            renderer->SetSharedMaterials({Named("Trim"), Named("Hat")});
            hat->SetActive(false);
            hats.emplace_back(hat);
        }
    }
    std::vector<Handle<GameObject>> hats;

    std::vector<bool> Shown() const {
        std::vector<bool> shown;
        for (const auto& h : hats) shown.push_back(h->activeSelf());
        return shown;
    }
};

TEST_F(AvatarLookTest, HatNumbersCountFromTwoAndBobTakesItsColourOnTheSecondMaterial) {
    EXPECT_TRUE(avatar_look::ApplyHat(hats, 2));
    EXPECT_EQ(Shown(), (std::vector<bool>{true, false, false})) << "2 is the first hat";
    // Number n selects index n - 2, so 4 is the third and last hat, and the one shown before is
    // switched off.
    EXPECT_TRUE(avatar_look::ApplyHat(hats, 4));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(avatar_look::ApplyHat(hats, 1));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false})) << "1 is no hat";
    // With three hats the valid numbers are 1 to 4. 5 is the first one too large, and a refused
    // number must leave the hats hidden.
    for (int outside : {0, -3, 5, 1000}) {
        EXPECT_FALSE(avatar_look::ApplyHat(hats, outside)) << outside;
        EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false}));
    }

    // Keeping these pointers keeps the original materials alive, so a copy cannot turn up at an
    // old address and pass for an original.
    std::vector<std::shared_ptr<Material>> original;
    for (const auto& hat : hats) {
        for (const auto& m : hat->GetComponent<MeshRenderer>()->sharedMaterials())
            original.push_back(m);
    }
    const int red = ColorInt(200, 10, 10).GetInt();
    avatar_look::ApplyHatColor(hats, red);
    const Color expected = ColorInt(200, 10, 10).GetColor();
    for (const auto& hat : hats) {
        SCOPED_TRACE(hat->name());
        auto* renderer = hat->GetComponent<MeshRenderer>();
        const bool bob = hat->name() == "Bob";
        const auto& coloured = renderer->sharedMaterials()[bob ? 1 : 0];
        const auto& untouched = renderer->sharedMaterials()[bob ? 0 : 1];
        EXPECT_EQ(coloured->color().ToColor32(), expected.ToColor32());
        EXPECT_EQ(untouched->color().ToColor32(), Color::White().ToColor32());
        EXPECT_EQ(std::count(original.begin(), original.end(), coloured), 0) << "its own copy";
    }
    for (const auto& m : original) EXPECT_EQ(m->color().ToColor32(), Color::White().ToColor32());
    // A second colour reuses the copies.
    const auto copy = hats[2]->GetComponent<MeshRenderer>()->sharedMaterials()[1];
    avatar_look::ApplyHatColor(hats, ColorInt(1, 2, 3).GetInt());
    // Comparing pointers: a new copy on each change of colour would add a material every time.
    EXPECT_EQ(hats[2]->GetComponent<MeshRenderer>()->sharedMaterials()[1], copy);
}

TEST_F(AvatarLookTest, AFreshModelShowsPictureOneNoHatAndAnEmptyLabel) {
    GameObject* avatar = scene.CreateGameObject("Avatar");
    auto* sync = avatar->AddComponent<AvatarNicknameSync>();
    sync->nameText = scene.CreateGameObject("Name")->AddComponent<Text>();
    // The placeholder text and the cap switched on below must both be gone after binding, which
    // shows that the defaults are applied and not just left alone.
    sync->nameText->SetText("placeholder");
    sync->eyesImage = scene.CreateGameObject("Eyes")->AddComponent<Image>();
    sync->mouthImage = scene.CreateGameObject("Mouth")->AddComponent<Image>();
    sync->hats = hats;
    hats[1]->SetActive(true);
    auto model = FreshModel(sync->Schema());
    sync->SetModel(model);
    EXPECT_EQ(model->GetInt(AvatarNicknameModel::avatarEyes), 1);
    EXPECT_EQ(model->GetInt(AvatarNicknameModel::avatarHatColor), 1);
    EXPECT_EQ(sync->nameText->text(), "");
    EXPECT_EQ(sync->eyesImage->sprite, AvatarPictures::EyesPath(1));
    EXPECT_EQ(sync->mouthImage->sprite, AvatarPictures::MouthPath(1));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, false, false}));

    // Changes of the model show at once; a number without a picture shows 1 and is logged once.
    model->Set(AvatarNicknameModel::nickname, std::string("Alice"));
    model->Set(AvatarNicknameModel::avatarMouth, std::int32_t{3});
    model->Set(AvatarNicknameModel::avatarHat, std::int32_t{3});
    EXPECT_EQ(sync->nameText->text(), "Alice");
    EXPECT_EQ(sync->mouthImage->sprite, AvatarPictures::MouthPath(3));
    EXPECT_EQ(Shown(), (std::vector<bool>{false, true, false}));
    // Only pictures 1 to 3 exist, so 9 and -1 both fall back. Two bad numbers in a row yield one
    // warning, so a faulty value cannot flood the log.
    model->Set(AvatarNicknameModel::avatarEyes, std::int32_t{9});
    model->Set(AvatarNicknameModel::avatarEyes, std::int32_t{-1});
    EXPECT_EQ(sync->eyesImage->sprite, AvatarPictures::EyesPath(1));
    EXPECT_EQ(log.Count(LogLevel::Warning, "Eyes number"), 1);

    // A model unbound stops reaching the look.
    sync->SetModel(nullptr);
    // The test still owns the model, so it can be changed after unbinding; a subscription left
    // behind would put this name on the label.
    model->Set(AvatarNicknameModel::nickname, std::string("Mallory"));
    EXPECT_EQ(sync->nameText->text(), "Alice");
}

TEST_F(AvatarLookTest, TheSpeakingIndicatorFollowsTheVoiceEveryTwentyFiveFrames) {
    GameObject* avatar = scene.CreateGameObject("Avatar");
    auto* sync = avatar->AddComponent<AvatarNicknameSync>();
    auto* voice = scene.CreateGameObject("Head")->AddComponent<AvatarVoice>();
    sync->voice = voice;
    sync->volumeSprites = {"quiet", "middle", "loud"};
    sync->volumeUIImage = scene.CreateGameObject("Indicator")->AddComponent<Image>();
    struct Case {
        float volume;
        int indicator;
        const char* sprite;
    };
    // Each limit is tried just below and exactly on it: 0.15, 0.3 and 0.65 already belong to the
    // louder step. -1 stands for silence and hides the image, so its sprite is not compared.
    const Case cases[] = {{0.0f, -1, ""},        {0.1499f, -1, ""},   {0.15f, 0, "quiet"},
                          {0.2999f, 0, "quiet"}, {0.3f, 1, "middle"}, {0.6499f, 1, "middle"},
                          {0.65f, 2, "loud"},    {1.0f, 2, "loud"}};
    Step();  // started
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        voice->SetVoiceVolume(c.volume);
        // A full interval is sure to contain one refresh, wherever in the interval the volume was
        // changed.
        Step(AvatarNicknameSync::VolumeFrames);
        EXPECT_EQ(sync->volumeIndicator(), c.indicator);
        EXPECT_EQ(sync->volumeUIImage->gameObject().activeSelf(), c.indicator >= 0);
        if (c.indicator >= 0) EXPECT_EQ(sync->volumeUIImage->sprite, c.sprite);
    }
    // Between refreshes it keeps what it showed; the next one comes within 25 frames.
    voice->SetVoiceVolume(0.0f);
    // The last case left the loudest indicator showing. The limit of 100 ends the loop if no
    // refresh ever comes.
    int frames = 0;
    while (sync->volumeIndicator() == 2 && frames < 100) {
        Step();
        ++frames;
    }
    // At least one frame shows that setting the volume changes nothing by itself.
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, AvatarNicknameSync::VolumeFrames);
    EXPECT_EQ(sync->volumeIndicator(), -1);
}

TEST(SetHandColors, PrimaryPaintsSlotOneAndSecondarySlotZeroOnThisHandOnly) {
    Scene scene;
    auto glove = Named("Glove");
    auto cuff = Named("Cuff");
    // Both hands get the same two material objects, so painting a shared one would show on the
    // other hand too.
    auto make = [&](const char* name) {
        GameObject* hand = scene.CreateGameObject(name);
        hand->AddComponent<MeshRenderer>()->SetSharedMaterials({glove, cuff});
        return hand->AddComponent<SetHandColors>();
    };
    SetHandColors* left = make("Left");
    SetHandColors* right = make("Right");
    // The list is read again on each call, because painting puts a different material into the
    // slot and a kept pointer would go on showing the old colour.
    auto materials = [](SetHandColors* c) {
        return c->GetComponent<MeshRenderer>()->sharedMaterials();
    };
    left->SetPrimaryColor(Color::Red());
    EXPECT_EQ(materials(left)[1]->color().ToColor32(), Color::Red().ToColor32());
    EXPECT_EQ(materials(left)[0]->color().ToColor32(), Color::White().ToColor32());
    left->SetSecondaryColor(Color::Green());
    EXPECT_EQ(materials(left)[0]->color().ToColor32(), Color::Green().ToColor32());
    EXPECT_EQ(materials(left)[1]->color().ToColor32(), Color::Red().ToColor32());
    // The fields count from 1 and the slots from 0: color2 belongs to slot 1, the primary, and
    // color1 to slot 0.
    EXPECT_EQ(left->color2.ToColor32(), Color::Red().ToColor32());
    EXPECT_EQ(left->color1.ToColor32(), Color::Green().ToColor32());
    // The shared materials and the other hand are untouched.
    EXPECT_EQ(glove->color().ToColor32(), Color::White().ToColor32());
    EXPECT_EQ(cuff->color().ToColor32(), Color::White().ToColor32());
    EXPECT_EQ(materials(right)[1]->color().ToColor32(), Color::White().ToColor32());
}

TEST(ChangeHandGesture, TheModelDrivesTheAnimatorAlsoWhenBoundBeforeItWasFound) {
    Scene scene;
    GameObject* hand = scene.CreateGameObject("LeftHand");
    GameObject* model = scene.CreateGameObject("HandModel", &hand->transform());
    auto* animator = model->AddComponent<HandAnimator>();
    model->AddComponent<MeshFilter>();
    auto* gesture = hand->AddComponent<ChangeHandGesture>();
    gesture->handAnimatorObject = model;

    // The room binds models before components start: values already in the model...
    auto shared = FreshModel(gesture->Schema());
    shared->Set(HandGestureModel::flex, 0.7f);
    shared->Set(HandGestureModel::thumbsUp, 1.0f);
    gesture->SetModel(shared);
    // Not started yet, so the component has no animator and the model's 0.7 has not been passed
    // on.
    EXPECT_EQ(animator->GetFloat(HandAnimator::StringToHash("Flex")), 0.0f);
    scene.Frame(0.02f);  // ...show once the animator is found
    EXPECT_FLOAT_EQ(animator->GetFloat(HandAnimator::StringToHash("Flex")), 0.7f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(HandAnimator::ThumbLayer), 1.0f);

    // Once the animator is known, the setters reach it at once, with no frame in between. The
    // model receives the value as well, as the check on point shows.
    gesture->SetPoint(0.25f);
    gesture->SetPinch(0.5f);
    gesture->SetHandPoseId(3);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(animator->GetLayerIndex("Point Layer")), 0.25f);
    EXPECT_FLOAT_EQ(animator->GetFloat(HandAnimator::StringToHash("Pinch")), 0.5f);
    EXPECT_EQ(animator->GetInteger(HandAnimator::StringToHash("Pose")), 3);
    EXPECT_FLOAT_EQ(shared->GetFloat(HandGestureModel::point), 0.25f);

    // The animator poses the mesh once per frame in which something changed.
    const int poses = animator->poses();
    // Three setters ran since the last frame, yet they cost one pose; the second frame has no
    // change and adds none.
    scene.Frame(0.02f);
    EXPECT_EQ(animator->poses(), poses + 1);
    scene.Frame(0.02f);
    EXPECT_EQ(animator->poses(), poses + 1);
    const auto mesh = model->GetComponent<MeshFilter>()->sharedMesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->subMeshes.size(), 2u);
    // Out-of-range values are kept within 0..1.
    gesture->SetFlex(7.0f);
    EXPECT_FLOAT_EQ(animator->GetFloat(HandAnimator::StringToHash("Flex")), 1.0f);
}

// A preview avatar, a player to face and an editor page that starts closed. Opening and closing
// the page is how the tests show and hide the preview.
class MenuAvatarTest : public SceneTest {
protected:
    MenuAvatarTest() {
        GameObject* settingsObject = scene.CreateGameObject("UserSettings");
        settingsObject->SetTag("UserSettings");
        settings = settingsObject->AddComponent<UserSettings>(store);
        GameObject* preview = scene.CreateGameObject("MenuAvatar");
        manager = preview->AddComponent<MenuAvatarManager>();
        manager->head = &scene.CreateGameObject("Head", &preview->transform())->transform();
        manager->head->SetLocalPosition({0, 0.35f, 0});
        GameObject* spot = scene.CreateGameObject("Spot");
        // The player stands straight along +z from this spot but 0.7 higher, so the tests can tell
        // a turn about the vertical from a direct look at the head, which would tilt upwards.
        spot->transform().SetPosition({2, 1, 0});
        manager->positionInMenuObject = &spot->transform();
        GameObject* player = scene.CreateGameObject("PlayerHead");
        player->transform().SetPosition({2, 1.7f, 3});
        manager->playerHead = &player->transform();
        // Half a unit of scale per step: step 2 gives 1.0 and step 4 gives 2.0.
        manager->scaleFromSliderValue = [](int step) { return static_cast<float>(step) * 0.5f; };
        page = scene.CreateGameObject("AvatarEditorMenu");
        // Hidden before the editor is added, so the editor first becomes active when a test opens
        // the page.
        page->SetActive(false);
        editor = page->AddComponent<AvatarEditorMenu>();
        editor->menuAvatarManager = manager;
        // Pointers to the members, so that the loop fills in all three. As children of the page
        // the selectors are active only while it is.
        for (auto** selector : {&eyes, &mouth, &hat}) {
            *selector = scene.CreateGameObject("Selector", &page->transform())
                            ->AddComponent<RangeSelector>();
        }
        editor->eyesSelector = eyes;
        editor->mouthSelector = mouth;
        editor->hatSelector = hat;
        carousel =
            scene.CreateGameObject("Primary", &page->transform())->AddComponent<ColorCarousel>();
        // The default colour comes second, so an index of 1 has to come from matching it and not
        // from a carousel left at its first entry.
        carousel->colors = {Color::Red(), ColorInt(28, 154, 251).GetColor()};
        editor->primaryColorCarousel = carousel;
        Step();
    }
    MemoryKeyValueStore store;
    UserSettings* settings = nullptr;
    MenuAvatarManager* manager = nullptr;
    GameObject* page = nullptr;
    AvatarEditorMenu* editor = nullptr;
    RangeSelector *eyes = nullptr, *mouth = nullptr, *hat = nullptr;
    ColorCarousel* carousel = nullptr;
};

TEST_F(MenuAvatarTest, OpeningTheEditorGrowsThePreviewAtTheMenuFacingThePlayer) {
    EXPECT_EQ(manager->transform().localScale(), glm::vec3(0.0f));
    // Stored before the page opens, and the listeners are attached before it too, so anything
    // announced while the editor starts up is counted.
    settings->SetAvatarEyes(4);
    settings->SetAvatarHat(2);
    int announced = 0;
    eyes->ValueUpdated.Subscribe([&](int) { ++announced; });
    carousel->ColorUpdated.Subscribe([&](int) { ++announced; });

    page->SetActive(true);
    // Visible and in place at once, before any frame has run; only the size grows over time.
    EXPECT_TRUE(manager->visible());
    EXPECT_EQ(manager->transform().position(), glm::vec3(2, 1, 0));
    const glm::vec3 facing = manager->transform().forward();
    EXPECT_NEAR(facing.z, 1.0f, 1e-5f) << "towards the player, turned about the vertical only";
    EXPECT_NEAR(facing.y, 0.0f, 1e-5f);
    Step();  // the editor starts: it shows the stored look and announces nothing
    EXPECT_EQ(eyes->value(), 4);
    EXPECT_EQ(hat->value(), 2);
    EXPECT_EQ(carousel->currentIndex(), 1) << "the default primary colour";
    EXPECT_EQ(announced, 0);

    // Starts at 1 because the step above already moved the growth on by one frame.
    int frames = 1;
    while (manager->appearanceKeyframe() < 1.0f && frames < 100) {
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(manager->transform().localScale(), glm::vec3(1.0f));
    // Shown, it bobs.
    const float y = manager->head->localPosition().y;
    Step(10);
    EXPECT_NE(manager->head->localPosition().y, y);

    page->SetActive(false);
    EXPECT_FALSE(manager->visible());
    // No step has run since the page closed, so this count starts at 0. Shrinking takes as many
    // frames as growing.
    frames = 0;
    while (manager->appearanceKeyframe() > 0.0f && frames < 100) {
        Step();
        ++frames;
    }
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(manager->transform().localScale(), glm::vec3(0.0f));
}

TEST_F(MenuAvatarTest, APlayerScaleChangeResizesThePreviewWithoutShowingIt) {
    manager->SetScale(4);
    // Step 4 gives 4 * 0.5 = 2.0, remembered while the preview is hidden.
    EXPECT_EQ(manager->scale(), 2.0f);
    EXPECT_EQ(manager->transform().localScale(), glm::vec3(0.0f)) << "hidden, it stays hidden";
    page->SetActive(true);
    // More than the 25 frames the growth takes.
    Step(30);
    EXPECT_EQ(manager->transform().localScale(), glm::vec3(2.0f)) << "shown at the player's scale";
    // Already shown, so the new size applies without waiting for a frame.
    manager->SetScale(2);
    EXPECT_EQ(manager->transform().localScale(), glm::vec3(1.0f));
}

}  // namespace
}  // namespace tessellon::testing

namespace tessellon::testing {
namespace {

TEST(AdjustHandColliderOnPose, AClosedHandsBoxAfterTwoFramesOfSelectingTheOpenOneAtOnceAfter) {
    Scene scene;
    auto make = [&](bool right) {
        GameObject* hand = scene.CreateGameObject(right ? "RightHand" : "LeftHand");
        auto* box = hand->AddComponent<BoxCollider>();
        auto* interactor = hand->AddComponent<XRDirectInteractor>();
        auto* adjust = hand->AddComponent<AdjustHandColliderOnPose>();
        adjust->rightHand = right;
        return std::tuple{box, interactor, adjust};
    };
    auto [leftBox, leftHand, left] = make(false);
    auto [rightBox, rightHand, right] = make(true);
    auto* brick = scene.CreateGameObject("Brick")->AddComponent<XRGrabInteractable>();
    auto* other = scene.CreateGameObject("Other")->AddComponent<XRGrabInteractable>();
    XRInteractionManager& manager = *XRInteractionManager::Find(scene);
    const glm::vec3 initialSize = leftBox->size();
    scene.Frame(0.02f);
    EXPECT_EQ(leftBox->size(), initialSize) << "nothing changes before a selection";

    // Each hand holds its own object, so neither selection can take it from the other.
    ASSERT_TRUE(manager.SelectEnter(*leftHand, *brick));
    ASSERT_TRUE(manager.SelectEnter(*rightHand, *other));
    scene.Frame(0.02f);  // the selection begins
    EXPECT_TRUE(left->currentlySelecting());
    scene.Frame(0.02f);
    // Frame one notices the selection and frame two still keeps the old box; the small one comes
    // with frame three.
    EXPECT_EQ(leftBox->size(), initialSize);
    scene.Frame(0.02f);  // two frames later, still selecting
    EXPECT_EQ(leftBox->size(), left->_smallColliderSize);
    EXPECT_EQ(leftBox->center(), left->_smallColliderCenter);
    // The hands differ in the sign of x, so the left box lies on the negative side and the right
    // on the positive.
    EXPECT_EQ(rightBox->center().x, -leftBox->center().x) << "the right hand is the mirror image";
    EXPECT_LT(leftBox->center().x, 0.0f);

    manager.SelectExit(*leftHand, *brick);
    manager.SelectExit(*rightHand, *other);
    scene.Frame(0.02f);
    EXPECT_EQ(leftBox->size(), left->_bigColliderSize) << "let go: the open hand's box at once";
    EXPECT_EQ(rightBox->center(), right->_bigColliderCenter);
    EXPECT_GT(rightBox->center().x, 0.0f);

    // A selection that ends within two frames never shrinks the box.
    manager.SelectEnter(*leftHand, *brick);
    scene.Frame(0.02f);
    manager.SelectExit(*leftHand, *brick);
    scene.Frame(0.02f);
    // The first selection's delay would run out during these frames. If it were not dropped on
    // release, the box would shrink here, although the new selection is only in its second frame.
    manager.SelectEnter(*leftHand, *brick);
    scene.Frame(0.02f);
    scene.Frame(0.02f);
    EXPECT_EQ(leftBox->size(), left->_bigColliderSize);
}

}  // namespace
}  // namespace tessellon::testing
