#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Collider;
class UiRect;

// The panel that folds the three colour sliders away and unfolds them. A fold or unfold takes
// `animationTime`; the next toggle is accepted `timeBetweenAnimations` after that. The palette
// zone reacts only while the panel is unfolded and still.
class CollapsibleColorPicker : public Component {
public:
    bool isOpen = true;
    float animationTime = 0.3f;
    float timeBetweenAnimations = 0.1f;
    Handle<Transform> hueSlider;
    Handle<Transform> satSlider;
    Handle<Transform> valSlider;
    float sliderClosedPos = 0;
    Handle<UiRect> panelBackground;
    float panelRightClosed = 0;
    Handle<Transform> panelTitle;
    float panelTitlePosClosed = 0;
    Handle<Collider> copyBrickColorCollider;
    Handle<Transform> collapseButton;

    // The fold button's action; ignored while an animation runs.
    void Toggle();
    bool IsAnimating() const { return _isOpening || _isClosing; }
    double AnimationEnd() const { return _animationStart + animationTime; }

    void Awake() override;
    void Update() override;

private:
    void Pose(float p);

    bool _isOpening = false;
    bool _isClosing = false;
    double _animationStart = 0;
    glm::vec3 _hueSliderLocalPosOpen{0.0f};
    glm::vec3 _satSliderLocalPosOpen{0.0f};
    glm::vec3 _valSliderLocalPosOpen{0.0f};
    float _panelRightOpen = 0;
    float _panelTitlePosOpen = 0;
    glm::vec3 _panelTitleOriginalScale{1.0f};
    float _sliderOriginalScale = 1;
    glm::vec3 _collapseButtonOriginalRot{0.0f};
};

}  // namespace tessellon
