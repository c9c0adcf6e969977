#pragma once

#include "platform/engine/object.h"
#include "snapping/quick_interactable.h"

namespace tessellon {

class BrickAttachDetector;
class XRGrabInteractable;
class XRInteractionManager;

// On every held brick: a grip press of the other hand takes the brick out of the holding hand
// as one handover, without a release and a new grab in between, so that no snap is tried, the
// brick stays weightless and its colliders stay triggers. The hand that lets go is locked for a
// moment (TemporarilyDisableHand) so that its grip, still down, takes nothing else.
class BrickRegrabFix final : public QuickInteractable {
public:
    void Awake() override;
    void Interact(QuickInteractorBase& interactor) override;

private:
    Handle<XRGrabInteractable> _grabInteractable;
    Handle<XRInteractionManager> _xrInteractionManager;
    Handle<BrickAttachDetector> _brickAttachDetector;
};

}  // namespace tessellon
