#pragma once

#include <functional>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class GameObject;
class Image;
class SetColorOnPrefabBrick;
class SetHandColors;
class Transform;

// The preview of the player's own avatar beside the avatar editor: it shows the look the
// settings hold as they change, grows in over 25 frames when the editor opens and shrinks away
// when it closes, and bobs gently while shown. A change of the player scale resizes it at the
// size it shows (times its keyframe), so a hidden preview stays hidden.
class MenuAvatarManager final : public Component {
public:
    static constexpr float KeyframeStep = 0.04f;

    Handle<Transform> head;
    Handle<Transform> leftHand;
    Handle<Transform> rightHand;
    Handle<Transform> positionInMenuObject;
    Handle<Transform> playerHead;
    std::vector<Handle<SetColorOnPrefabBrick>> primaryBrickColors;
    std::vector<Handle<SetColorOnPrefabBrick>> secondaryBrickColors;
    std::vector<Handle<SetHandColors>> setHandColors;
    Handle<Image> eyesImage;
    Handle<Image> mouthImage;
    std::vector<Handle<GameObject>> hats;
    Color primaryColor{1, 1, 1, 1};
    Color secondaryColor{1, 1, 1, 1};
    float bounceSpeed = 2.0f;
    float bounceHeight = 0.02f;
    float handsBounceOffset = 1.0f;
    // The player scale of a settings slider step (the player scale's table).
    std::function<float(int sliderValue)> scaleFromSliderValue;

    void SetVisible(bool visible);
    void SetPrimaryColor(int colorInt);
    void SetSecondaryColor(int colorInt);
    void SetEyes(int number);
    void SetMouth(int number);
    void SetHat(int number);
    void SetHatColor(int colorInt);
    void SetScale(int sliderValue);

    bool visible() const { return _visible; }
    float appearanceKeyframe() const { return _appearanceKeyframe; }
    float scale() const { return _scale; }

    void Start() override;
    void Update() override;

private:
    void Bounce();

    bool _visible = false;
    float _appearanceKeyframe = 0.0f;
    float _scale = 1.0f;
    float _defaultHeadY = 0.0f;
    float _defaultLeftHandY = 0.0f;
    float _defaultRightHandY = 0.0f;
};

}  // namespace tessellon
