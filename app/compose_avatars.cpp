/*
 * Builds the avatar that stands for a player in a room, and sets up the avatar editor page with
 * its preview. BuildAvatar makes the parts under one root and then hands them to the component
 * that shows the appearance. ComposeAvatars equips the player's rig, fills in the player list's
 * callbacks and builds the editor. Data in the editor runs in one direction: an arrow button steps
 * a carousel or selector, its update event writes to UserSettings, and the update events of
 * UserSettings move the preview. Handlers that stay behind after these functions return hold
 * handles, which they test before use.
 */
#include "app/compose_avatars.h"

#include <array>
#include <string>

#include "app/compose_avatars_look.h"
#include "app/compose_rig.h"
#include "app/scene_building.h"
#include "assets/avatar_assets.h"
#include "assets/avatar_hats.h"
#include "assets/avatar_pictures.h"
#include "avatars/adjust_hand_collider_on_pose.h"
#include "avatars/avatar_editor_menu.h"
#include "avatars/avatar_face_getter.h"
#include "avatars/avatar_nickname_sync.h"
#include "avatars/change_hand_gesture.h"
#include "avatars/enable_finger_collider_for_self.h"
#include "avatars/hand.h"
#include "avatars/hand_reference.h"
#include "avatars/menu_avatar_manager.h"
#include "avatars/set_client_id_on_head_bricks.h"
#include "avatars/set_hand_colors.h"
#include "avatars/sync_voice_with_settings.h"
#include "backend/user_id.h"
#include "movement/adjust_player_scale.h"
#include "picker/color_carousel.h"
#include "platform/audio/audio_listener.h"
#include "platform/physics/sphere_collider.h"
#include "platform/room/avatar.h"
#include "platform/room/avatar_voice.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_direct_interactor.h"
#include "session/room_menu.h"
#include "session/session_manager.h"
#include "session/slider_control.h"
#include "session/ui_button_events.h"
#include "settings/user_settings.h"

namespace tessellon {
namespace {

// Makes one hand in order: the model first, because the gesture component needs it, then the
// component for the hand's side, then the finger collider. The finger's x offset is mirrored,
// 0.027 for the left hand and -0.027 for the right.
void BuildAvatarHand(Scene& scene, GameObject& hand, bool left) {
    const AvatarHandLook look = BuildAvatarHandLook(scene, hand, left);
    auto* gesture = hand.AddComponent<ChangeHandGesture>();
    // The gesture sits on the hand but is given the child model, since that is the object
    // BuildAvatarHandLook puts the HandAnimator on.
    gesture->handAnimatorObject = look.model;
    auto* driver = hand.AddComponent<avatars::Hand>();
    driver->leftHand = left;
    // Two different types are called Hand here: avatars::Hand is the component, tessellon::Hand
    // the left or right value. The qualifiers keep them apart.
    driver->mController = left ? tessellon::Hand::Left : tessellon::Hand::Right;
    // The tip of the pointing index finger presses buttons.
    GameObject* finger = MakeAt(scene, "Finger", {left ? 0.027f : -0.027f, 0.0f, 0.17f}, &hand);
    auto* collider = finger->AddComponent<SphereCollider>();
    collider->SetRadius(0.01f);
    // A trigger reports overlaps without pushing, so the finger can reach into a button instead of
    // being stopped by it.
    collider->SetIsTrigger(true);
    hand.AddComponent<EnableFingerColliderForSelf>()->fingerCollider = collider;
}

// An arrow button of the editor, with the board's hover and selection look.
Button* MakeArrow(Scene& scene, const char* name, GameObject* parent, const char* label) {
    // Returns the button and not its look, so that the caller can subscribe to onClick. The label
    // is a child of the button and is handed to UIButtonEvents.
    Button* button = MakeButton(scene, name, parent);
    auto* look = button->gameObject().AddComponent<UIButtonEvents>();
    look->text = MakeText(scene, "Label", &button->gameObject(), label);
    return button;
}

}  // namespace

void AddAvatarResources(Resources& resources) {
    AddAvatarAssets(resources);
}

const std::vector<Color>& AvatarEditorColors() {
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<Color> colors = [] {
        const std::array<std::array<int, 3>, 16> bytes = {{{28, 154, 251},
                                                           {255, 225, 0},
                                                           {220, 40, 40},
                                                           {255, 140, 0},
                                                           {60, 180, 75},
                                                           {20, 110, 50},
                                                           {0, 150, 150},
                                                           {20, 40, 120},
                                                           {130, 60, 180},
                                                           {240, 120, 180},
                                                           {245, 245, 245},
                                                           {170, 170, 170},
                                                           {70, 70, 70},
                                                           {25, 25, 25},
                                                           {120, 75, 40},
                                                           {210, 180, 140}}};
        std::vector<Color> list;
        for (const auto& [r, g, b] : bytes) {
            // Bytes become fractions of 255, with alpha fixed at 1: the first entry, 28, 154, 251,
            // gives about 0.11, 0.60, 0.98.
            list.push_back({float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f});
        }
        return list;
    }();
    return colors;
}

// BuildAvatarParts has to run first: it supplies the Avatar component with its head and both
// hands, which are dereferenced below without a null check. The references are handed out last,
// when the objects they point to exist.
void BuildAvatar(GameObject& root) {
    Scene& scene = root.scene();
    BuildAvatarParts(root);
    auto* avatar = root.GetComponent<Avatar>();
    GameObject& head = avatar->head->gameObject();
    GameObject& left = avatar->leftHand->gameObject();
    GameObject& right = avatar->rightHand->gameObject();

    // The appearance first: it is the avatar's first model, the hands' gestures follow.
    auto* look = root.AddComponent<AvatarNicknameSync>();
    // Passing false leaves the head bricks' colliders as the template made them; only the preview
    // turns them off.
    const AvatarHeadLook headLook = BuildAvatarHeadLook(scene, head, false);
    head.AddComponent<SetClientIdOnHeadBricks>();
    auto* voice = head.AddComponent<AvatarVoice>();
    // Both hands must be built before the loop further down looks for SetHandColors beneath them.
    BuildAvatarHand(scene, left, true);
    BuildAvatarHand(scene, right, false);

    // The label is a small canvas of its own, in millimetres: a dark plate (which keeps the name
    // readable against the sky) with the name, and the speaking indicator above it.
    Text* name = MakeText(scene, "NameText", &root);
    name->fontSize = 40;
    name->horizontalAlignment = Text::HorizontalAlignment::Center;
    name->verticalAlignment = Text::VerticalAlignment::Middle;
    // At this scale one unit is a millimetre, so the 300 by 60 plate measures 0.3 by 0.06 metres
    // in an unscaled avatar.
    name->transform().SetLocalScale(glm::vec3(0.001f));
    name->gameObject().AddComponent<Canvas>();
    auto* nameRect = name->gameObject().AddComponent<UiRect>();
    nameRect->width = 300;
    nameRect->height = 60;
    name->gameObject().AddComponent<Image>()->color = Color(0, 0, 0, 0.55f);
    GameObject* indicator =
        MakeAt(scene, "VolumeIndicator", {0.0f, 70.0f, 0.0f}, &name->gameObject());
    // As a child of the label the indicator inherits its scale: the offset of 70 units is 7
    // centimetres above the label's origin, and 60 units make a square of 6 centimetres.
    auto* indicatorRect = indicator->AddComponent<UiRect>();
    indicatorRect->width = indicatorRect->height = 60;
    auto* volume = indicator->AddComponent<Image>();
    // Hidden to begin with; the appearance component receives its image below.
    indicator->SetActive(false);

    // From here on the component added at the start gets its references. A new piece of the look
    // has to be built above this point and assigned here.
    look->nameText = name;
    look->head = avatar->head;
    look->root = &root.transform();
    look->voice = voice;
    look->face = headLook.face;
    look->primaryHeadBricks = headLook.primaryBricks;
    look->secondaryHeadBricks = headLook.secondaryBricks;
    look->eyesImage = headLook.eyes;
    look->mouthImage = headLook.mouth;
    look->hats = headLook.hats;
    for (GameObject* hand : {&left, &right}) {
        // SetHandColors is on the model below the hand, not on the hand itself, hence the search
        // through the children. The left hand's entry comes first.
        look->setHandColors.emplace_back(hand->GetComponentInChildren<SetHandColors>(true));
    }
    for (int i = 0; i < 3; ++i) {
        // Volume pictures are numbered from 0, so this takes 0, 1 and 2, unlike the eyes and
        // mouths, which start at 1.
        look->volumeSprites[static_cast<std::size_t>(i)] = AvatarPictures::VolumePath(i);
    }
    look->volumeUIImage = volume;

    auto* rules = root.AddComponent<SyncVoiceWithSettings>();
    rules->avatar = avatar;
    // This is the same voice component the appearance was given, so the settings and the indicator
    // concern one source.
    rules->voice = voice;
}

// Each of the inputs may be null. The faces and the hand reference object are made in any case;
// without a rig the reference's hands stay unassigned, and without an editor page or settings the
// editor and menuAvatar results stay null.
AvatarParts ComposeAvatars(Scene& scene, const AvatarsInputs& inputs) {
    AvatarParts parts;
    GameObject* faces = Make(scene, "AvatarFaceGetter");
    faces->SetTag(AvatarFaceGetter::Tag);
    parts.faces = faces->AddComponent<AvatarFaceGetter>();
    // Numbers run from 1 to the count inclusive while the list starts at 0, so picture 1 is at
    // index 0 and picture n at n - 1.
    for (int n = 1; n <= AvatarPictures::EyesCount; ++n)
        parts.faces->eyes.push_back(AvatarPictures::EyesPath(n));
    for (int n = 1; n <= AvatarPictures::MouthCount; ++n)
        parts.faces->mouths.push_back(AvatarPictures::MouthPath(n));

    const Rig* rig = inputs.rig;
    if (rig && rig->head) {
        // The player hears from the head, and other players' labels face it.
        rig->head->AddComponent<AudioListener>();
        // A head that already carries another tag keeps it, since an object's tag may be what
        // other code finds it by.
        if (rig->head->CompareTag("Untagged")) rig->head->SetTag(AvatarNicknameSync::CameraTag);
    }
    GameObject* handReference = Make(scene, HandReference::ObjectName);
    parts.handReference = handReference->AddComponent<HandReference>();
    if (rig) {
        // The hand objects the toolkit put under the controllers (each with its grabbing
        // interactor below it), or the controllers themselves in a scene without the toolkit.
        auto handOf = [](GameObject* controller, const char* name) {
            // A controller without such a child stands in for the hand itself, and a null
            // controller gives null, so a half-filled rig is accepted.
            Transform* found = controller ? controller->transform().Find(name) : nullptr;
            return found ? &found->gameObject() : controller;
        };
        parts.handReference->leftHand = handOf(rig->leftController, "LeftHand");
        parts.handReference->rightHand = handOf(rig->rightController, "RightHand");
        // Each grabbing interactor's box fits the hand's pose.
        for (GameObject* controller : {rig->leftController, rig->rightController}) {
            if (controller == nullptr) continue;
            if (auto* interactor = controller->GetComponentInChildren<XRDirectInteractor>(true)) {
                auto* adjust = interactor->gameObject().AddComponent<AdjustHandColliderOnPose>();
                adjust->interactor = interactor;
                // The interactor may lie deeper in the hierarchy, so the side is told by comparing
                // the controller the search began from.
                adjust->rightHand = controller == rig->rightController;
            }
        }
    }

    SessionManager* session = inputs.session;
    UserSettings* settings = inputs.settings;
    // The player list names every player by their avatar's appearance. The own avatar takes
    // its values from the settings a frame after it is made: until then they are the settings'.
    if (session && session->playersMenu) {
        if (auto* players = session->playersMenu->GetComponent<PlayerMenuManager>()) {
            // The callbacks remain in the player list after this function returns, so they hold a
            // handle and not the raw pointer. With null settings the handle tests false and the
            // name comes from the avatar.
            const Handle<UserSettings> own(settings);
            players->nicknameOf = [own](Avatar& avatar) {
                // The local player's name is read from the settings; another player's comes from
                // their AvatarNicknameSync, and an avatar without that component gives an empty
                // string.
                if (avatar.isLocal() && own) return own->Nickname();
                const auto* look = avatar.GetComponent<AvatarNicknameSync>();
                return look ? look->Nickname() : std::string();
            };
            players->shortIdOf = [](Avatar& avatar) {
                // The own id comes from UserId and needs no settings, so no handle is captured
                // here.
                if (avatar.isLocal()) return UserId::GetShortId();
                const auto* look = avatar.GetComponent<AvatarNicknameSync>();
                return look ? look->ShortId() : std::string();
            };
        }
    }
    // The player list is wired above this return on purpose of order: it must work in a session
    // that has no editor page. Everything below needs both the page and the settings.
    if (!session || !session->avatarEditorMenu || !settings) return parts;
    GameObject* page = session->avatarEditorMenu.Get();
    const Handle<UserSettings> s(settings);

    // The preview stands beside the editor and faces the player.
    GameObject* previewSpot = MakeAt(scene, "MenuAvatarPosition", {0.6f, 0.0f, 0.0f}, page);
    // The preview is made without a parent, not under the page; the manager is given previewSpot
    // to know where it belongs.
    GameObject* preview = Make(scene, "MenuAvatar");
    auto* manager = preview->AddComponent<MenuAvatarManager>();
    GameObject* head = MakeAt(scene, "Head", {0, 0.35f, 0}, preview);
    GameObject* left = MakeAt(scene, "LeftHand", {-0.22f, 0.0f, 0.05f}, preview);
    GameObject* right = MakeAt(scene, "RightHand", {0.22f, 0.0f, 0.05f}, preview);
    const AvatarHeadLook headLook = BuildAvatarHeadLook(scene, *head, true);
    manager->head = &head->transform();
    manager->leftHand = &left->transform();
    manager->rightHand = &right->transform();
    manager->positionInMenuObject = &previewSpot->transform();
    // Without a rig head the manager's playerHead keeps its initial value.
    if (rig && rig->head) manager->playerHead = &rig->head->transform();
    manager->primaryBrickColors = headLook.primaryBricks;
    manager->secondaryBrickColors = headLook.secondaryBricks;
    manager->eyesImage = headLook.eyes;
    manager->mouthImage = headLook.mouth;
    manager->hats = headLook.hats;
    for (GameObject* hand : {left, right}) {
        // Only the colour component is kept from each hand's look. The left hand goes first, as in
        // BuildAvatar.
        manager->setHandColors.emplace_back(BuildAvatarHandLook(scene, *hand, hand == left).colors);
    }
    // Hands over the function itself, so the preview turns a slider value into a scale by the same
    // rule as AdjustPlayerScale.
    manager->scaleFromSliderValue = AdjustPlayerScale::GetScaleFromSliderValue;
    parts.menuAvatar = manager;

    const Handle<MenuAvatarManager> m(manager);
    // Turns a setter of MenuAvatarManager into an event handler. The setter and the handle are
    // copied into the handler, which does nothing once the preview is gone.
    auto follow = [m](void (MenuAvatarManager::*set)(int)) {
        return [m, set](int value) {
            if (m) (m.Get()->*set)(value);
        };
    };
    // These subscriptions are made before the controls exist, so a change written through a
    // control finds the preview already listening.
    settings->PrimaryAvatarColorUpdated.Subscribe(follow(&MenuAvatarManager::SetPrimaryColor));
    settings->SecondaryAvatarColorUpdated.Subscribe(follow(&MenuAvatarManager::SetSecondaryColor));
    settings->AvatarEyesUpdated.Subscribe(follow(&MenuAvatarManager::SetEyes));
    settings->AvatarMouthUpdated.Subscribe(follow(&MenuAvatarManager::SetMouth));
    settings->AvatarHatUpdated.Subscribe(follow(&MenuAvatarManager::SetHat));
    settings->AvatarHatColorUpdated.Subscribe(follow(&MenuAvatarManager::SetHatColor));
    settings->PlayerScaleUpdated.Subscribe(follow(&MenuAvatarManager::SetScale));

    auto* editor = page->AddComponent<AvatarEditorMenu>();
    editor->menuAvatarManager = manager;
    parts.editor = editor;
    // Builds one colour control and ties it to the given UserSettings setter. The outer lambda
    // captures by reference and may only be called within this function; the handlers inside copy
    // what they need because they outlive it.
    auto carousel = [&](const char* name, void (UserSettings::*write)(int)) {
        GameObject* object = Make(scene, name, page);
        auto* c = object->AddComponent<ColorCarousel>();
        c->colors = AvatarEditorColors();
        c->colorImage = Make(scene, "Colour", object)->AddComponent<Image>();
        const Handle<ColorCarousel> h(c);
        MakeArrow(scene, "Next", object, ">")->onClick.Subscribe([h] {
            if (h) h->NextColor();
        });
        MakeArrow(scene, "Previous", object, "<")->onClick.Subscribe([h] {
            if (h) h->PreviousColor();
        });
        // The control writes to the settings and leaves the preview alone; the preview follows
        // through the subscriptions above.
        c->ColorUpdated.Subscribe([s, write](int value) {
            if (s) (s.Get()->*write)(value);
        });
        return c;
    };
    // The counterpart of carousel for numbered choices from 1 to max inclusive. The text starts as
    // "1" to agree with the minimum.
    auto selector = [&](const char* name, int max, void (UserSettings::*write)(int)) {
        GameObject* object = Make(scene, name, page);
        auto* r = object->AddComponent<RangeSelector>();
        r->min = 1;
        r->max = max;
        r->text = MakeText(scene, "Value", object, "1");
        const Handle<RangeSelector> h(r);
        MakeArrow(scene, "Next", object, ">")->onClick.Subscribe([h] {
            if (h) h->Next();
        });
        MakeArrow(scene, "Previous", object, "<")->onClick.Subscribe([h] {
            if (h) h->Previous();
        });
        r->ValueUpdated.Subscribe([s, write](int value) {
            if (s) (s.Get()->*write)(value);
        });
        return r;
    };
    using U = UserSettings;
    editor->primaryColorCarousel = carousel("PrimaryColorCarousel", &U::SetPrimaryAvatarColor);
    editor->secondaryColorCarousel =
        carousel("SecondaryColorCarousel", &U::SetSecondaryAvatarColor);
    editor->hatColorSelector = carousel("HatColorCarousel", &U::SetAvatarHatColor);
    editor->eyesSelector = selector("EyesSelector", AvatarPictures::EyesCount, &U::SetAvatarEyes);
    editor->mouthSelector =
        selector("MouthSelector", AvatarPictures::MouthCount, &U::SetAvatarMouth);
    // Hat 1 is none, 2 onwards the hats.
    const int hatChoices = static_cast<int>(AvatarHats::All().size()) + 1;
    // With five hats the maximum is 6: choice 1 shows none, choice 2 the first hat and choice 6
    // the fifth.
    editor->hatSelector = selector("HatSelector", hatChoices, &U::SetAvatarHat);
    return parts;
}

}  // namespace tessellon
