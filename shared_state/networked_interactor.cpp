/*
 * Listens to the select event of the interactor on the same object and settles ownership at the
 * moment of the grab. A grab whose ownership request is not met at once is cancelled by taking
 * away the object's interaction layers, and a delayed sequence gives them back. The subscription
 * lasts from OnEnable to OnDisable, so a disabled hand asks for nothing.
 */
#include "shared_state/networked_interactor.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/room/networked_transform.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_base_interactor.h"

namespace tessellon {

void NetworkedInteractor::Awake() {
    _interactor = GetComponent<XRBaseInteractor>();
}

void NetworkedInteractor::OnEnable() {
    if (XRBaseInteractor* interactor = _interactor.Get()) {
        _token = interactor->selectEntered.Subscribe([this](const InteractionEventArgs& args) {
            if (args.interactableObject) Grabbed(*args.interactableObject);
        });
    }
}

void NetworkedInteractor::OnDisable() {
    if (XRBaseInteractor* interactor = _interactor.Get()) {
        interactor->selectEntered.Unsubscribe(_token);
    }
    _token = 0;
}

void NetworkedInteractor::Grabbed(XRBaseInteractable& interactable) {
    auto* pose = interactable.GetComponent<NetworkedTransform>();
    // Objects without a networked transform have no ownership to settle, so the grab simply
    // stands.
    if (!pose) return;
    pose->RequestOwnership();
    // Read straight after the request: a grant that arrives later does not save this grab.
    if (pose->OwnedLocally()) return;
    Log::Info("Attempted to pick up object but didn't obtain ownership. Dropping for 0.5s");
    interactable.SetInteractionLayers(InteractionLayers::Nothing);
    StartSequence(AllowAgainLater(&interactable));
}

// Takes a handle, not a reference, because the object may be destroyed during the wait; the handle
// then yields null and nothing is restored.
Sequence NetworkedInteractor::AllowAgainLater(Handle<XRBaseInteractable> interactable) {
    co_await WaitSeconds{RetryDelaySeconds};
    if (XRBaseInteractable* target = interactable.Get()) {
        target->SetInteractionLayers(InteractionLayers::Everything);
    }
}

}  // namespace tessellon
