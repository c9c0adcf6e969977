/*
 * Two listeners on the interactor move its attach point onto the grabbed object and back again.
 * Awake looks up the interactor and its attach point, OnEnable subscribes and OnDisable
 * unsubscribes with the stored tokens. The pose saved by the first listener is what the second
 * restores.
 */
#include "snapping/precision_attach.h"

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_base_interactor.h"

namespace tessellon {

void PrecisionAttach::Awake() {
    _interactor = GetComponent<XRBaseInteractor>();
    if (XRBaseInteractor* interactor = _interactor.Get()) {
        _mAttachPoint = &interactor->GetAttachTransform();
    }
}

void PrecisionAttach::OnEnable() {
    XRBaseInteractor* interactor = _interactor.Get();
    if (!interactor) return;
    _enteredToken = interactor->selectEntering.Subscribe([this](const InteractionEventArgs& args) {
        Transform* attach = _mAttachPoint.Get();
        if (!attach || !args.interactableObject) return;
        // The pose is saved relative to the parent, so restoring it is right even though the hand
        // has moved during the grab.
        _originalPosition = attach->localPosition();
        _originalRotation = attach->localRotation();
        const Transform& held = args.interactableObject->transform();
        attach->SetPositionAndRotation(held.position(), held.rotation());
    });
    _exitedToken = interactor->selectExited.Subscribe([this](const InteractionEventArgs&) {
        if (Transform* attach = _mAttachPoint.Get()) {
            attach->SetLocalPositionAndRotation(_originalPosition, _originalRotation);
        }
    });
}

// The listeners capture this, so they must not outlive the component's enabled time; the
// interactor may already be gone by then.
void PrecisionAttach::OnDisable() {
    if (XRBaseInteractor* interactor = _interactor.Get()) {
        interactor->selectEntering.Unsubscribe(_enteredToken);
        interactor->selectExited.Unsubscribe(_exitedToken);
    }
    _enteredToken = _exitedToken = 0;
}

}  // namespace tessellon
