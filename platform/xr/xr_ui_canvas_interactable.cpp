/*
 * Narrows the base hover rule to ray interactors, including classes derived from them, and refuses
 * selection whatever the interactor or its state.
 */
#include "platform/xr/xr_ui_canvas_interactable.h"

#include "platform/xr/xr_ray_interactor.h"

namespace tessellon {

bool XRUICanvasInteractable::IsHoverableBy(const XRBaseInteractor& interactor) const {
    return dynamic_cast<const XRRayInteractor*>(&interactor) != nullptr &&
           XRBaseInteractable::IsHoverableBy(interactor);
}

bool XRUICanvasInteractable::IsSelectableBy(const XRBaseInteractor& /*interactor*/) const {
    return false;
}

}  // namespace tessellon
