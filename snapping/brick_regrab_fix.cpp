/*
 * Moves a held brick straight from the holding hand to the hand that presses grip. Interact makes
 * its checks first, then silences the detector's grab callbacks, transfers the selection, locks
 * the losing hand and lets the detector react again.
 */
#include "snapping/brick_regrab_fix.h"

#include "platform/engine/game_object.h"
#include "platform/xr/xr_direct_interactor.h"
#include "platform/xr/xr_grab_interactable.h"
#include "platform/xr/xr_interaction_manager.h"
#include "snapping/brick_attach_detector.h"
#include "snapping/temporarily_disable_hand.h"

namespace tessellon {

void BrickRegrabFix::Awake() {
    _grabInteractable = GetComponent<XRGrabInteractable>();
    _xrInteractionManager = XRInteractionManager::Find(scene());
    _brickAttachDetector = GetComponent<BrickAttachDetector>();
}

void BrickRegrabFix::Interact(QuickInteractorBase& interactor) {
    auto* taker = interactor.GetComponent<XRDirectInteractor>();
    XRGrabInteractable* grab = _grabInteractable.Get();
    if (!taker || !grab || !grab->isSelected()) return;
    XRBaseInteractor* holder = grab->firstInteractorSelecting();
    if (!holder || holder == taker) return;
    // Looked up again when Awake found none or the one it found is gone.
    if (!_xrInteractionManager) _xrInteractionManager = XRInteractionManager::Find(scene());
    XRInteractionManager* manager = _xrInteractionManager.Get();
    if (!manager) return;
    BrickAttachDetector* detector = _brickAttachDetector.Get();
    if (detector) detector->skipGrabCallbacks = true;
    // The selection moves first: the lock ends whatever the locked hand still holds.
    const Handle<XRBaseInteractor> losing(holder);
    manager->TransferSelection(*holder, *taker, *grab);
    if (auto* lock = losing ? losing->GetComponent<TemporarilyDisableHand>() : nullptr) {
        lock->TemporarilyDisable();
    }
    // Read through the handle again, as the detector may not have survived the transfer. Every
    // early return lies above the line that sets the flag, so none of them leaves it set.
    if (BrickAttachDetector* still = _brickAttachDetector.Get()) still->skipGrabCallbacks = false;
}

}  // namespace tessellon
