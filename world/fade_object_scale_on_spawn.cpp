/*
 * Runs one timed scale change each time the component is enabled. OnEnable remembers the target's
 * scale and the start time, and Update works out the scale from the time passed, then restores the
 * remembered one and switches the component off. The direction is cleared at the end, so a
 * backwards run has to be asked for each time.
 */
#include "world/fade_object_scale_on_spawn.h"

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tessellon {

Transform& FadeObjectScaleOnSpawn::Target() const {
    Transform* target = objectToScale.Get();
    return target ? *target : transform();
}

void FadeObjectScaleOnSpawn::OnEnable() {
    Transform& target = Target();
    _initialScale = target.localScale();
    target.SetLocalScale(glm::vec3(_fadeBackwards ? ScaleToStartBackwardsAt : ScaleToStartAt));
    _timeStartedFading = time().time;
}

void FadeObjectScaleOnSpawn::Update() {
    Transform& target = Target();
    // At 0.06 s t is 0.4, which gives 0.4 of the remembered scale when growing and 0.6 when
    // shrinking.
    const float t = static_cast<float>((time().time - _timeStartedFading) / _fadeDuration);
    if (t <= 1.0f) {
        target.SetLocalScale(_initialScale * (_fadeBackwards ? 1.0f - t : t));
        return;
    }
    if (_fadeBackwards) {
        // Hidden before the full scale comes back, so that the brick does not flash up at full
        // size. The scale is restored because the next OnEnable reads it as the size to run to.
        target.gameObject().SetActive(false);
        target.SetLocalScale(_initialScale);
    } else {
        target.SetLocalScale(_initialScale);
    }
    SetEnabled(false);
    _fadeBackwards = false;
}

}  // namespace tessellon
