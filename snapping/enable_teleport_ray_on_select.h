#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class XRInteractorLineVisual;
class XRRayInteractor;

// On each teleport ray: the line shows only while the ray selects (the teleport button is
// held); when the selection ends, every object tagged "TeleportReticle" drops out of sight.
class EnableTeleportRayOnSelect final : public Component {
public:
    static constexpr const char* ReticleTag = "TeleportReticle";
    static constexpr float ReticleDrop = 10.0f;

    Handle<XRRayInteractor> rayInteractor;
    Handle<XRInteractorLineVisual> lineVisual;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Show(bool shown);

    int _enteredToken = 0;
    int _exitedToken = 0;
};

// Sets its rigid body's maximum turn rate when it starts.
class InitializeMaximumAngularVelocity final : public Component {
public:
    float initialMaximumAngularVelocity = 7.0f;  // radians per second

    void Start() override;
};

}  // namespace tessellon
