#pragma once

#include "platform/engine/object.h"
#include "platform/xr/xr_base_interactable.h"

namespace tessellon {

class Rigidbody;
class Transform;

// An object a hand picks up: while selected it follows the interactor's attach point (its own
// attachTransform, or its origin when there is none, put on that point) before every physics
// step and after every frame's updates, and on release it may be thrown with the attach point's
// velocity.
//
// Its rigid body, when it has one: gravity is off while held and comes back as it was (or on,
// with forceGravityOnDetach) on release. With the Kinematic movement type the body is also
// kinematic while held and gets its setting back on release; with Instantaneous the body's
// kinematic setting is left to game code, and a non-kinematic body held at the hand has its
// velocities zeroed at every move so that it does not drift. A body that is not kinematic when
// let go takes the throw.
class XRGrabInteractable : public XRBaseInteractable {
public:
    enum class MovementType { Instantaneous, Kinematic };

    MovementType movementType = MovementType::Instantaneous;
    Handle<Transform> attachTransform;
    bool trackPosition = true;
    bool trackRotation = true;
    bool throwOnDetach = true;
    float throwVelocityScale = 1.0f;
    float throwAngularVelocityScale = 1.0f;
    bool forceGravityOnDetach = false;

    void Awake() override;
    void FixedUpdate() override;
    void LateUpdate() override;

protected:
    void OnSelectEntering(const InteractionEventArgs& args) override;
    void OnSelectExiting(const InteractionEventArgs& args) override;

private:
    void Follow();

    Handle<Rigidbody> _body;
    bool _wasKinematic = false;
    bool _usedGravity = true;
};

}  // namespace tessellon
