#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class SliderGrabbable;

// Opens and closes the picker menu by scaling its contents: linearly from 0 to 1 in 0.15 s when
// growing, from 1 to 0 when shrinking. Switched on by BeginGrow / BeginShrink and off by itself
// when the fade ends. A call while a fade runs only turns its direction: the clock keeps running,
// so at elapsed fraction t the scale jumps from t to 1 - t and the fade still ends 0.15 s after
// it began. The colour knobs are re-placed every fading frame, because their tracks' world
// length changes with the scale.
class FadeBrickMenu : public Component {
public:
    static constexpr float _fadeDuration = 0.15f;
    static constexpr float ScaleToStartAt = 0.25f;

    // The object scaled; this object when unset.
    Handle<Transform> objectToScale;
    Handle<SliderGrabbable> hueGrabber;
    Handle<SliderGrabbable> satGrabber;
    Handle<SliderGrabbable> valueGrabber;

    void BeginGrow();
    void BeginShrink();
    void SetBackwardsFade() { _fadeBackwards = true; }
    bool fadeBackwards() const { return _fadeBackwards; }

    // Places the three knobs again for their tracks' current world length.
    void FixKnobs();

    void OnEnable() override;
    void Update() override;

private:
    Transform& Scaled();

    double _timeStartedFading = 0;
    bool _fadeBackwards = false;
    bool _initialized = false;
};

}  // namespace tessellon
