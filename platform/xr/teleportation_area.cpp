/*
 * Turns the end of a ray's selection into a teleport request, which the provider carries out in
 * its own Update.
 */
#include "platform/xr/teleportation_area.h"

#include "platform/engine/transform.h"
#include "platform/xr/teleportation_provider.h"
#include "platform/xr/xr_ray_interactor.h"

namespace tessellon {

void TeleportationArea::OnSelectExited(const InteractionEventArgs& args) {
    // The base class hears of every exit, including those that queue nothing.
    XRBaseInteractable::OnSelectExited(args);
    if (args.isCanceled) return;
    auto* ray = dynamic_cast<XRRayInteractor*>(args.interactorObject);
    TeleportationProvider* provider = teleportationProvider.Get();
    if (!ray || !provider) return;
    const auto hit = ray->CurrentRaycast();
    // The ray may have moved onto another interactable since it selected this one.
    if (!hit || hit->interactable != this) return;
    TeleportRequest request;
    request.destinationPosition = hit->point;
    request.destinationRotation = transform().rotation();
    request.matchOrientation = matchOrientation;
    provider->QueueTeleportRequest(request);
}

}  // namespace tessellon
