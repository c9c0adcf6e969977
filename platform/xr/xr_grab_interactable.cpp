/*
 * Makes a selected object follow its holder's attach point and hands its rigid body back on
 * release. The settings changed for the hold are saved when selection begins and restored when it
 * ends, and in between Follow sets the pose from both the physics and the late update.
 */
#include "platform/xr/xr_grab_interactable.h"

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "platform/xr/xr_base_interactor.h"

namespace tessellon {

void XRGrabInteractable::Awake() {
    XRBaseInteractable::Awake();
    _body = GetComponent<Rigidbody>();
}

void XRGrabInteractable::OnSelectEntering(const InteractionEventArgs& args) {
    // The base call must come first: Follow finds the holder through the list that it fills.
    XRBaseInteractable::OnSelectEntering(args);
    if (Rigidbody* body = _body.Get()) {
        _wasKinematic = body->isKinematic();
        _usedGravity = body->useGravity();
        body->SetUseGravity(false);
        if (movementType == MovementType::Kinematic) body->SetIsKinematic(true);
    }
    Follow();
}

void XRGrabInteractable::OnSelectExiting(const InteractionEventArgs& args) {
    XRBaseInteractable::OnSelectExiting(args);
    Rigidbody* body = _body.Get();
    if (!body) return;
    // Restored before the throw is considered, so the test below sees the body's own setting: one
    // that was kinematic before a Kinematic grab isn't thrown.
    if (movementType == MovementType::Kinematic) body->SetIsKinematic(_wasKinematic);
    body->SetUseGravity(_usedGravity || forceGravityOnDetach);
    // A canceled exit, as when the hand or the object is disabled, leaves the velocities alone.
    if (throwOnDetach && !args.isCanceled && !body->isKinematic() && args.interactorObject) {
        body->SetVelocity(args.interactorObject->attachVelocity() * throwVelocityScale);
        body->SetAngularVelocity(args.interactorObject->attachAngularVelocity() *
                                 throwAngularVelocityScale);
    }
}

void XRGrabInteractable::FixedUpdate() {
    Follow();
}

void XRGrabInteractable::LateUpdate() {
    Follow();
}

void XRGrabInteractable::Follow() {
    XRBaseInteractor* holder = firstInteractorSelecting();
    if (!holder) return;
    const Transform& attach = holder->GetAttachTransform();
    Transform& self = transform();
    glm::quat rotation = self.rotation();
    glm::vec3 position = self.position();
    // The grab point of this object, in its own frame, goes onto the attach point.
    glm::vec3 localOffset(0.0f);
    glm::quat localTurn(1.0f, 0.0f, 0.0f, 0.0f);
    if (const Transform* grabPoint = attachTransform.Get(); grabPoint && grabPoint != &self) {
        localOffset = self.InverseTransformPoint(grabPoint->position());
        localTurn = glm::inverse(self.rotation()) * grabPoint->rotation();
    }
    // The grab point's rotation is the object's rotation times localTurn, so undoing localTurn
    // lands it on the attach rotation.
    if (trackRotation) rotation = attach.rotation() * glm::inverse(localTurn);
    // Uses the new rotation, so it has to follow the line above. For an unturned object with
    // offset (0, 0.5, 0), scale 2 and the attach point at (1, 1, 1), the origin goes to (1, 0, 1).
    if (trackPosition) position = attach.position() - rotation * (localOffset * self.lossyScale());
    self.SetPositionAndRotation(position, rotation);
    if (Rigidbody* body = _body.Get(); body && !body->isKinematic()) body->ZeroVelocities();
}

}  // namespace tessellon
