/*
 * Turns the ray interactor's current cast into a two-point line and a reticle. OnEnable and
 * LateUpdate both go through UpdateLine, which settles the flags and points before ShowReticle and
 * Draw pass them on; the colour follows from the valid flag when it is read.
 */
#include "platform/xr/xr_interactor_line_visual.h"

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/render/line_renderer.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_ray_interactor.h"

namespace tessellon {

void XRInteractorLineVisual::Awake() {
    if (!interactor) interactor = GetComponent<XRRayInteractor>();
}

void XRInteractorLineVisual::OnEnable() {
    UpdateLine();
}

void XRInteractorLineVisual::OnDisable() {
    _visible = false;
    _valid = false;
    ShowReticle(false, glm::vec3(0.0f));
    Draw();
}

void XRInteractorLineVisual::LateUpdate() {
    UpdateLine();
}

void XRInteractorLineVisual::UpdateLine() {
    XRRayInteractor* ray = interactor.Get();
    if (!ray || !ray->isActiveAndEnabled() || !isActiveAndEnabled()) {
        // Called directly, this only clears the flags and hides the outputs. The component stays
        // enabled, so a later LateUpdate brings the line back once the ray is active again.
        OnDisable();
        return;
    }
    const glm::vec3 start = ray->rayOrigin();
    glm::vec3 end = start + ray->rayDirection() * ray->maxRaycastDistance;
    _valid = false;
    if (auto hit = ray->CurrentRaycast()) {
        end = hit->point;
        // An interactable that refuses the hover still shortens the line, but leaves it in the
        // invalid colour without a reticle.
        _valid = hit->interactable->IsHoverableBy(*ray);
    }
    _points.assign({start, end});
    _visible = true;
    ShowReticle(_valid, end);
    Draw();
}

void XRInteractorLineVisual::Draw() {
    LineRenderer* line = lineRenderer.Get();
    if (!line) return;
    if (line->enabled() != _visible) line->SetEnabled(_visible);
    if (!_visible) return;
    line->useWorldSpace = true;
    line->SetPositions(_points);
    line->startWidth = line->endWidth = lineWidth;
    line->startColor = line->endColor = color();
}

void XRInteractorLineVisual::ShowReticle(bool shown, const glm::vec3& at) {
    GameObject* marker = reticle.Get();
    if (!marker) return;
    if (shown) marker->transform().SetPosition(at);
    if (marker->activeSelf() != shown) marker->SetActive(shown);
}

}  // namespace tessellon
