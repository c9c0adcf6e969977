/*
 * Drives a UI pointer from a ray and its select button. Update checks that the ray is active, then
 * that an earlier press has ended, and only then looks for an element.
 */
#include "platform/xr/xr_ui_ray_pointer.h"

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_raycast.h"
#include "platform/xr/xr_ray_interactor.h"
#include "platform/xr/xr_ui_canvas_interactable.h"

namespace tessellon {

void XRUIRayPointer::Awake() {
    if (!interactor) interactor = GetComponent<XRRayInteractor>();
}

void XRUIRayPointer::OnEnable() {
    _waitForRelease = true;
}

void XRUIRayPointer::OnDisable() {
    _pointer.Release();
}

void XRUIRayPointer::Update() {
    XRRayInteractor* ray = interactor.Get();
    if (!ray || !ray->isActiveAndEnabled()) {
        _pointer.Release();
        _waitForRelease = true;
        return;
    }
    const bool down = ray->isSelectActive();
    if (_waitForRelease) {
        // The pointer is not updated while waiting, so it gets no new hover either.
        if (down) return;
        _waitForRelease = false;
    }
    // Stays empty when the ray stops at something other than a canvas; the pointer is still
    // updated with that.
    std::optional<UiHit> element;
    if (auto hit = ray->CurrentRaycast();
        hit && dynamic_cast<XRUICanvasInteractable*>(hit->interactable)) {
        if (Canvas* canvas = hit->collider->gameObject().GetComponentInParent<Canvas>())
            element =
                UiRaycast(*canvas, ray->rayOrigin(), ray->rayDirection(), ray->maxRaycastDistance);
    }
    _pointer.Update(element, down);
}

}  // namespace tessellon
