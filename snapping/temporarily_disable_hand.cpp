/*
 * Blanks a hand's interaction layers for LockSeconds and then puts them back, as a sequence whose
 * handle also guards against a second start.
 */
#include "snapping/temporarily_disable_hand.h"

#include "platform/engine/game_object.h"
#include "platform/xr/xr_base_interactor.h"

namespace tessellon {

void TemporarilyDisableHand::Awake() {
    if (!interactor) interactor = GetComponent<XRBaseInteractor>();
}

void TemporarilyDisableHand::TemporarilyDisable() {
    // A second run would save the blanked mask as the previous one, and the hand would end on
    // Nothing.
    if (_lock.IsRunning() || !interactor) return;
    _lock = StartSequence(Lock());
}

Sequence TemporarilyDisableHand::Lock() {
    if (XRBaseInteractor* hand = interactor.Get()) {
        _previousLayerMask = hand->interactionLayers();
        hand->SetInteractionLayers(InteractionLayers::Nothing);
    }
    co_await WaitSeconds{LockSeconds};
    // Resolved again, because the interactor may have gone during the wait.
    XRBaseInteractor* hand = interactor.Get();
    if (hand && hand->interactionLayers() == InteractionLayers::Nothing) {
        hand->SetInteractionLayers(_previousLayerMask);
    }
}

}  // namespace tessellon
