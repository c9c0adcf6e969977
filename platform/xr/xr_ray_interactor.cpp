/*
 * Finds the nearest eligible collider along a ray by testing the manager's interactables one after
 * another. CurrentRaycast passes the ray's own origin and direction to RaycastFrom, and
 * GetValidTargets reduces the result to a list of at most one interactable. No result is kept
 * between calls, so each call walks the colliders again.
 */
#include "platform/xr/xr_ray_interactor.h"

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/xr/ray_cast.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_interaction_manager.h"

namespace tessellon {

glm::vec3 XRRayInteractor::rayOrigin() const {
    const Transform* origin = rayOriginTransform.Get();
    return origin ? origin->position() : transform().position();
}

glm::vec3 XRRayInteractor::rayDirection() const {
    const Transform* origin = rayOriginTransform.Get();
    // Unit length lets callers multiply by a distance: the line visual's end point then lies
    // exactly maxRaycastDistance from the origin.
    return glm::normalize(origin ? origin->forward() : transform().forward());
}

std::optional<XRRayInteractor::Hit> XRRayInteractor::CurrentRaycast() const {
    return RaycastFrom(rayOrigin(), rayDirection());
}

std::optional<XRRayInteractor::Hit> XRRayInteractor::RaycastFrom(const glm::vec3& origin,
                                                                 const glm::vec3& direction) const {
    XRInteractionManager* manager = interactionManager();
    if (!manager) return std::nullopt;
    std::optional<Hit> best;
    for (XRBaseInteractable* interactable : manager->interactables()) {
        if (!interactable->isActiveAndEnabled()) continue;
        for (const Handle<Collider>& handle : interactable->colliders) {
            Collider* collider = handle.Get();
            if (!collider || !collider->isActiveAndEnabled()) continue;
            if ((raycastMask & Layers::Bit(collider->gameObject().layer())) == 0) continue;
            // The best hit so far limits the search: with a reach of 30, a hit at 12 means the
            // next collider is tested only up to 12.
            const float reach = best ? best->distance : maxRaycastDistance;
            if (auto hit = RayCast(origin, direction, reach, *collider)) {
                // The strict comparison keeps the earlier hit on a tie, so the interactable
                // registered first wins.
                if (!best || hit->distance < best->distance) {
                    best = Hit{interactable, collider, hit->point, hit->distance};
                }
            }
        }
    }
    return best;
}

void XRRayInteractor::GetValidTargets(std::vector<XRBaseInteractable*>& targets) {
    targets.clear();
    if (auto hit = CurrentRaycast()) targets.push_back(hit->interactable);
}

}  // namespace tessellon
