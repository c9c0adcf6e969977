/*
 * Drives the size, place, bobbing and look of the preview avatar. SetVisible only picks the
 * direction and the place; Update then moves the keyframe towards 1 or 0 and scales the avatar by
 * keyframe times player scale. Bounce adds to the rest heights that Start records, so Start has to
 * run before the first Update. The look setters hand their values to avatar_look.
 */
#include "avatars/menu_avatar_manager.h"

#include <cmath>

#include "avatars/avatar_look.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

void SetLocalY(const Handle<Transform>& t, float y) {
    // An empty handle is skipped, so a preview may lack a head or a hand.
    if (!t) return;
    glm::vec3 p = t->localPosition();
    p.y = y;
    t->SetLocalPosition(p);
}

}  // namespace

void MenuAvatarManager::Start() {
    transform().SetLocalScale(glm::vec3(_visible ? 1.0f : 0.0f));
    // A preview made visible before Start begins fully grown and skips the growing.
    _appearanceKeyframe = _visible ? 1.0f : 0.0f;
    if (head) _defaultHeadY = head->localPosition().y;
    if (leftHand) _defaultLeftHandY = leftHand->localPosition().y;
    if (rightHand) _defaultRightHandY = rightHand->localPosition().y;
}

void MenuAvatarManager::SetVisible(bool visible) {
    _visible = visible;
    transform().SetLocalScale(glm::vec3(visible ? 1.0f : 0.0f));
    // The place and the turn towards the player are taken only at the moment of showing; the
    // preview doesn't follow the head afterwards.
    if (!visible || !positionInMenuObject) return;
    transform().SetPosition(positionInMenuObject->position());
    if (!playerHead) return;
    glm::vec3 toHead = playerHead->position() - transform().position();
    toHead.y = 0.0f;  // only the turn about the vertical
    transform().SetRotation(math::LookRotation(toHead));
}

void MenuAvatarManager::Update() {
    // Once fully grown, the scale isn't written here any more; SetScale applies a new player scale
    // by itself.
    if (_visible && _appearanceKeyframe >= 1.0f) {
        Bounce();
        return;
    }
    if (!_visible && _appearanceKeyframe <= 0.0f) return;
    // The step is per frame, not per second. A reversal continues from the present keyframe:
    // hidden at 0.4, it reaches 0 after 10 frames.
    _appearanceKeyframe =
        math::Clamp01(_appearanceKeyframe + (_visible ? KeyframeStep : -KeyframeStep));
    // The steps are binary fractions only roughly: land exactly on the ends.
    if (_appearanceKeyframe > 1.0f - 1e-4f) _appearanceKeyframe = 1.0f;
    if (_appearanceKeyframe < 1e-4f) _appearanceKeyframe = 0.0f;
    transform().SetLocalScale(glm::vec3(_appearanceKeyframe * _scale));
    if (_visible) Bounce();
}

void MenuAvatarManager::Bounce() {
    const float t = static_cast<float>(time().time);
    SetLocalY(head, _defaultHeadY + std::sin(t * bounceSpeed) * bounceHeight);
    const float hands = std::sin(t * bounceSpeed + handsBounceOffset) * bounceHeight;
    SetLocalY(leftHand, _defaultLeftHandY + hands);
    SetLocalY(rightHand, _defaultRightHandY + hands);
}

void MenuAvatarManager::SetScale(int sliderValue) {
    // Without a table function each slider value gives scale 1.
    _scale = scaleFromSliderValue ? scaleFromSliderValue(sliderValue) : 1.0f;
    // At the size it shows now: a hidden preview stays hidden when the player scale changes.
    transform().SetLocalScale(glm::vec3(_scale * _appearanceKeyframe));
}

void MenuAvatarManager::SetPrimaryColor(int colorInt) {
    primaryColor = avatar_look::ToColor(colorInt);
    // The hand colours are passed along with the bricks, here and in SetSecondaryColor, so bricks
    // and hands change together.
    avatar_look::ApplyPrimaryColor(primaryBrickColors, setHandColors, primaryColor);
}

void MenuAvatarManager::SetSecondaryColor(int colorInt) {
    secondaryColor = avatar_look::ToColor(colorInt);
    avatar_look::ApplySecondaryColor(secondaryBrickColors, setHandColors, secondaryColor);
}

void MenuAvatarManager::SetEyes(int number) {
    avatar_look::ApplyEyes(eyesImage.Get(), number);
}

void MenuAvatarManager::SetMouth(int number) {
    avatar_look::ApplyMouth(mouthImage.Get(), number);
}

// The hat number and hat colour act on the same list and aren't kept here, so they can't be read
// back from this component.
void MenuAvatarManager::SetHat(int number) {
    avatar_look::ApplyHat(hats, number);
}

void MenuAvatarManager::SetHatColor(int colorInt) {
    avatar_look::ApplyHatColor(hats, colorInt);
}

}  // namespace tessellon
