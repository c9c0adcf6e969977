/*
 * The select events only record whether a hand holds the object; the per-frame check does the
 * dropping. The shared held flag links them, and the exit event and the drop both clear it, so
 * whichever comes first ends the watch. A sequence then restores the layers after the delay.
 */
#include "shared_state/xr_drop_when_not_owned.h"

#include "platform/engine/game_object.h"
#include "platform/physics/rigidbody.h"
#include "platform/room/networked_transform.h"
#include "platform/xr/xr_base_interactor.h"
#include "platform/xr/xr_grab_interactable.h"

namespace tessellon {

void XRDropWhenNotOwned::Awake() {
    _grab = GetComponent<XRGrabInteractable>();
    _pose = GetComponent<NetworkedTransform>();
    if (!_grab || !_pose) return;
    _enterToken = _grab->selectEntered.Subscribe([this](const InteractionEventArgs& args) {
        _held = true;
        _interactor = args.interactorObject;
    });
    _exitToken = _grab->selectExited.Subscribe([this](const InteractionEventArgs&) {
        _held = false;
        _interactor.Reset();
    });
}

void XRDropWhenNotOwned::OnDestroy() {
    if (XRGrabInteractable* grab = _grab.Get()) {
        grab->selectEntered.Unsubscribe(_enterToken);
        grab->selectExited.Unsubscribe(_exitToken);
    }
}

void XRDropWhenNotOwned::Update() {
    if (!_held) return;
    NetworkedTransform* pose = _pose.Get();
    XRGrabInteractable* grab = _grab.Get();
    if (!pose || !grab || pose->OwnedLocally()) return;
    grab->SetInteractionLayers(InteractionLayers::Nothing);
    if (auto* body = GetComponent<Rigidbody>()) body->ZeroVelocities();
    _interactor.Reset();
    // Cleared here without waiting for the exit event, so the next Update returns at once and no
    // second AllowAgainLater starts for the same grab.
    _held = false;
    StartSequence(AllowAgainLater());
}

Sequence XRDropWhenNotOwned::AllowAgainLater() {
    co_await WaitSeconds{RegrabDelaySeconds};
    // The object can go away during the wait, so the handle is resolved afresh.
    if (XRGrabInteractable* grab = _grab.Get()) {
        grab->SetInteractionLayers(InteractionLayers::Everything);
    }
}

}  // namespace tessellon
