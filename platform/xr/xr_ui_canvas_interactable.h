#pragma once

#include "platform/xr/xr_base_interactable.h"

namespace tessellon {

// A world-space user interface (a canvas) as rays see it: its collider stops a ray, which then
// counts as pointing at something (the line's valid colour and reticle), and the ray's
// XRUIRayPointer works out the element. Only rays hover it, so a hand that comes near the board
// does not take it; nothing selects it: the pointer's presses go to the elements.
class XRUICanvasInteractable final : public XRBaseInteractable {
public:
    bool IsHoverableBy(const XRBaseInteractor& interactor) const override;
    bool IsSelectableBy(const XRBaseInteractor& interactor) const override;
};

}  // namespace tessellon
