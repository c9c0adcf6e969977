/*
 * Runs the menu's scale fade from a start time and a direction flag, with the component's enabled
 * state acting as the running state. OnEnable starts the clock, and Update derives the scale from
 * elapsed time and disables the component at the end.
 */
#include "picker/fade_brick_menu.h"

#include "picker/slider_grabbable.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tessellon {

Transform& FadeBrickMenu::Scaled() {
    if (!_initialized) {
        if (!objectToScale) objectToScale = &transform();
        _initialized = true;
    }
    return objectToScale ? *objectToScale : transform();
}

void FadeBrickMenu::BeginGrow() {
    Scaled().SetLocalScale(glm::vec3(ScaleToStartAt));
    _fadeBackwards = false;
    SetEnabled(true);
}

void FadeBrickMenu::BeginShrink() {
    // Set before enabling, because OnEnable reads the direction to choose its first scale.
    _fadeBackwards = true;
    SetEnabled(true);
}

void FadeBrickMenu::OnEnable() {
    Scaled().SetLocalScale(glm::vec3(_fadeBackwards ? 1.0f - ScaleToStartAt : ScaleToStartAt));
    _timeStartedFading = time().time;
}

void FadeBrickMenu::Update() {
    // At 0.06 s of 0.15 s, t is 0.4: the scale is 0.4 when growing and 0.6 when shrinking.
    const float t = static_cast<float>((time().time - _timeStartedFading) / _fadeDuration);
    if (t <= 1.0f) {
        Scaled().SetLocalScale(glm::vec3(_fadeBackwards ? 1.0f - t : t));
    } else {
        // The last frame overshoots t = 1, so the exact end scale is written here.
        Scaled().SetLocalScale(glm::vec3(_fadeBackwards ? 0.0f : 1.0f));
        SetEnabled(false);
        _fadeBackwards = false;
    }
    // Runs after the scale is written, since the knobs are placed from the tracks' scaled length.
    FixKnobs();
}

void FadeBrickMenu::FixKnobs() {
    for (const Handle<SliderGrabbable>* knob : {&hueGrabber, &satGrabber, &valueGrabber}) {
        if (SliderGrabbable* grabber = knob->Get()) grabber->FixSliderKnobPosition();
    }
}

}  // namespace tessellon
