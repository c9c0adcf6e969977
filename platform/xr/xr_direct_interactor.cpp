/*
 * Collects the colliders reported by the trigger callbacks and turns them into a ranked list of
 * interactables when the manager asks for targets. Touches are held as handles, since a collider
 * may be destroyed while it is inside the trigger.
 */
#include "platform/xr/xr_direct_interactor.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_interaction_manager.h"

namespace tessellon {

void XRDirectInteractor::OnTriggerEnter(Collider& other) {
    std::erase_if(_touching, [](const Handle<Collider>& h) { return !h; });
    // A collider reported again keeps its first place, which is what decides ties in the ranking.
    const bool known = std::any_of(_touching.begin(), _touching.end(),
                                   [&](const Handle<Collider>& h) { return h == &other; });
    if (!known) _touching.emplace_back(&other);
}

void XRDirectInteractor::OnTriggerExit(Collider& other) {
    std::erase_if(_touching, [&](const Handle<Collider>& h) { return !h || h == &other; });
}

void XRDirectInteractor::OnDisable() {
    XRBaseInteractor::OnDisable();
    // The base call has already ended the hovers and selections; a hand enabled again starts
    // without touches until new ones are reported.
    _touching.clear();
}

std::vector<Collider*> XRDirectInteractor::touchingColliders() const {
    std::vector<Collider*> live;
    for (const Handle<Collider>& h : _touching) {
        if (Collider* c = h.Get()) live.push_back(c);
    }
    return live;
}

void XRDirectInteractor::GetValidTargets(std::vector<XRBaseInteractable*>& targets) {
    targets.clear();
    XRInteractionManager* manager = interactionManager();
    if (!manager) return;
    // This purge is what lets the loop below use the result of Get() without a null check.
    std::erase_if(_touching, [](const Handle<Collider>& h) { return !h; });
    for (const Handle<Collider>& handle : _touching) {
        const Collider* collider = handle.Get();
        if (!collider->isActiveAndEnabled()) continue;
        XRBaseInteractable* interactable = manager->InteractableForCollider(*collider);
        if (!interactable || !interactable->isActiveAndEnabled()) continue;
        // An interactable touched through several of its colliders is listed once, at the place of
        // the first.
        if (std::find(targets.begin(), targets.end(), interactable) == targets.end()) {
            targets.push_back(interactable);
        }
    }
    const glm::vec3 here = GetAttachTransform().position();
    // Distances are worked out once per target and sorted along with it, not recomputed in each
    // comparison.
    std::vector<std::pair<float, XRBaseInteractable*>> ranked;
    ranked.reserve(targets.size());
    for (XRBaseInteractable* t : targets) ranked.emplace_back(t->GetDistanceSqrToPoint(here), t);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < ranked.size(); ++i) targets[i] = ranked[i].second;
}

}  // namespace tessellon
