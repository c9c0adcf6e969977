#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Transform;
class XRBaseInteractor;

// On a hand's interactor: a grabbed object stays where the hand took it rather than jumping
// into the hand. At the grab the attach point moves onto the object; at the release it goes
// back to where it was.
class PrecisionAttach final : public Component {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Handle<XRBaseInteractor> _interactor;
    Handle<Transform> _mAttachPoint;
    glm::vec3 _originalPosition{0.0f};
    glm::quat _originalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    int _enteredToken = 0;
    int _exitedToken = 0;
};

// Marks an object that a hand takes where it is (the brick templates carry it).
class PrecisionAttachable final : public Component {};

}  // namespace tessellon
