#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Transform;

// A new brick grows into view over 0.15 s from a quarter of its size; after SetBackwardsFade the
// next run shrinks it instead and hides it at the end. Each run switches the component off when
// it is done; switching it on again runs it again.
class FadeObjectScaleOnSpawn final : public Component {
public:
    static constexpr float _fadeDuration = 0.15f;
    static constexpr float ScaleToStartAt = 0.25f;
    static constexpr float ScaleToStartBackwardsAt = 0.75f;

    // The object whose local scale runs; this one when empty.
    Handle<Transform> objectToScale;

    void SetBackwardsFade() { _fadeBackwards = true; }
    bool fadingBackwards() const { return _fadeBackwards; }

    void OnEnable() override;
    void Update() override;

private:
    Transform& Target() const;

    glm::vec3 _initialScale{1.0f};
    double _timeStartedFading = 0;
    bool _fadeBackwards = false;
};

}  // namespace tessellon
