/*
 * Ties a ray's line to its selection through two event subscriptions that last from OnEnable to
 * OnDisable. Show is the one place that switches the line. The second component here is
 * independent and only sets a limit on its rigid body.
 */
#include "snapping/enable_teleport_ray_on_select.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "platform/xr/xr_interactor_line_visual.h"
#include "platform/xr/xr_ray_interactor.h"

namespace tessellon {

void EnableTeleportRayOnSelect::Awake() {
    // A reference that is already set wins over the component on this object.
    if (!rayInteractor) rayInteractor = GetComponent<XRRayInteractor>();
    if (!lineVisual) lineVisual = GetComponent<XRInteractorLineVisual>();
}

void EnableTeleportRayOnSelect::OnEnable() {
    XRRayInteractor* ray = rayInteractor.Get();
    if (!ray) return;
    // Matches the line to a selection that began before the subscriptions below.
    Show(ray->hasSelection());
    _enteredToken =
        ray->selectEntered.Subscribe([this](const InteractionEventArgs&) { Show(true); });
    _exitedToken = ray->selectExited.Subscribe([this](const InteractionEventArgs&) {
        Show(false);
        for (GameObject* reticle : scene().FindGameObjectsWithTag(ReticleTag)) {
            Transform& t = reticle->transform();
            // The drop is in world space: a reticle at height 0.5 goes to -9.5.
            t.SetPosition(t.position() - glm::vec3(0.0f, ReticleDrop, 0.0f));
        }
    });
}

void EnableTeleportRayOnSelect::OnDisable() {
    if (XRRayInteractor* ray = rayInteractor.Get()) {
        // The callbacks capture this component, so they must not outlast it.
        ray->selectEntered.Unsubscribe(_enteredToken);
        ray->selectExited.Unsubscribe(_exitedToken);
    }
    _enteredToken = _exitedToken = 0;
}

void EnableTeleportRayOnSelect::Show(bool shown) {
    if (XRInteractorLineVisual* line = lineVisual.Get()) line->SetEnabled(shown);
}

void InitializeMaximumAngularVelocity::Start() {
    if (auto* body = GetComponent<Rigidbody>()) {
        body->SetMaxAngularVelocity(initialMaximumAngularVelocity);
    }
}

}  // namespace tessellon
