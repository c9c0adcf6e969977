#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/ui/ui_pointer.h"

namespace tessellon {

class XRRayInteractor;

// A ray interactor used as a menu pointer: every frame, when its ray stops at a canvas (an
// XRUICanvasInteractable's collider on the canvas object or below it), the element it points at
// gets the pointer's notifications (UiPointer), with the ray's select button (the index
// trigger) as the pointer's button. A button already held when the pointer appears (the pull
// that moved the pointer to this hand) presses nothing until it has been let go. Hiding the
// pointer (its object or the ray) exits what it was over.
class XRUIRayPointer final : public Component {
public:
    // The ray; the one on the same object when empty.
    Handle<XRRayInteractor> interactor;

    const UiPointer& pointer() const { return _pointer; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    UiPointer _pointer;
    bool _waitForRelease = true;
};

}  // namespace tessellon
