/*
 * Folds and unfolds the slider panel by blending between open values captured from the scene and
 * closed values set on the component. Toggle only raises a direction flag and stamps the start
 * time; Update turns elapsed time into a fraction, and Pose applies it to every part. Pose takes 1
 * for unfolded and 0 for folded, so closing runs the same blend backwards.
 */
#include "picker/collapsible_color_picker.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/ui/canvas.h"

namespace tessellon {
namespace {

// Moves the rectangle's right edge and keeps its left edge where it is.
void SetRightEdge(UiRect& rect, float right) {
    // The pivot is recomputed because the left edge lies at -pivot * width from the rectangle's
    // origin. With left -0.2 and right 0.3, the width becomes 0.5 and the pivot 0.4, which puts
    // the left edge at -0.2 again.
    const float left = rect.Left();
    rect.width = std::max(0.0f, right - left);
    rect.pivot.x = rect.width > 0.0f ? -left / rect.width : 0.0f;
}

}  // namespace

// The layout found here becomes the unfolded end of every blend, so the scene must be laid out
// open. The hue slider's x scale serves all three sliders.
void CollapsibleColorPicker::Awake() {
    if (hueSlider) {
        _hueSliderLocalPosOpen = hueSlider->localPosition();
        _sliderOriginalScale = hueSlider->localScale().x;
    }
    if (satSlider) _satSliderLocalPosOpen = satSlider->localPosition();
    if (valSlider) _valSliderLocalPosOpen = valSlider->localPosition();
    if (panelBackground) _panelRightOpen = panelBackground->Right();
    if (panelTitle) {
        _panelTitlePosOpen = panelTitle->localPosition().x;
        _panelTitleOriginalScale = panelTitle->localScale();
    }
    if (collapseButton) _collapseButtonOriginalRot = collapseButton->localEulerAngles();
}

void CollapsibleColorPicker::Toggle() {
    if (IsAnimating()) return;
    if (isOpen) {
        _isClosing = true;
    } else {
        _isOpening = true;
    }
    // The zone goes dead at the start of both directions; Update switches it on again only after
    // an unfold.
    if (copyBrickColorCollider) copyBrickColorCollider->SetEnabled(false);
    _animationStart = time().time;
}

void CollapsibleColorPicker::Update() {
    if (!IsAnimating()) return;
    const double now = time().time;
    // With the default times, a toggle at 10.0 s reaches its end pose at 10.3 and holds it until
    // the flags clear after 10.4.
    if (now > AnimationEnd() + timeBetweenAnimations) {
        // One direction flag is set here, so _isOpening alone gives the new state; it must be read
        // before both flags are cleared.
        isOpen = _isOpening;
        if (_isOpening && copyBrickColorCollider) copyBrickColorCollider->SetEnabled(true);
        _isOpening = _isClosing = false;
        return;
    }
    // A zero animationTime goes straight to the end pose instead of dividing by zero.
    const float progress =
        animationTime > 0
            ? math::Clamp01(static_cast<float>((now - _animationStart) / animationTime))
            : 1.0f;
    Pose(_isOpening ? progress : 1.0f - progress);
}

void CollapsibleColorPicker::Pose(float p) {
    if (collapseButton) {
        collapseButton->SetLocalEulerAngles({_collapseButtonOriginalRot.x,
                                             _collapseButtonOriginalRot.y,
                                             math::SmoothStep(-180.0f, 0.0f, p)});
    }
    if (panelBackground) {
        SetRightEdge(*panelBackground, math::SmoothStep(panelRightClosed, _panelRightOpen, p));
    }
    if (panelTitle) {
        glm::vec3 position = panelTitle->localPosition();
        position.x = math::SmoothStep(panelTitlePosClosed, _panelTitlePosOpen, p);
        panelTitle->SetLocalPosition(position);
        panelTitle->SetLocalScale(_panelTitleOriginalScale * math::SmoothStep(0.0f, 1.0f, p));
    }
    const float o = _sliderOriginalScale;
    const std::pair<Handle<Transform>*, glm::vec3> sliders[] = {
        {&hueSlider, _hueSliderLocalPosOpen},
        {&satSlider, _satSliderLocalPosOpen},
        {&valSlider, _valSliderLocalPosOpen}};
    for (const auto& [slider, open] : sliders) {
        Transform* t = slider->Get();
        if (!t) continue;
        glm::vec3 position = t->localPosition();
        position.x = math::SmoothStep(sliderClosedPos, open.x, p);
        t->SetLocalPosition(position);
        // Height follows p, while depth stays 0 below 0.2. With o = 1, p = 0.1 gives (1, 0.1, 0)
        // and p = 0.5 gives (1, 0.5, 0.5).
        t->SetLocalScale({o, p * o, p < 0.2f ? 0.0f : p * o});
    }
}

}  // namespace tessellon
