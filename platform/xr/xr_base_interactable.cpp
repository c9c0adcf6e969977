/*
 * Keeps the interactable's side of hovering and selecting: two lists of interactor handles, which
 * the interaction manager edits through the Entering and Exiting calls, while the Entered and
 * Exited calls just fire the events. Enabling registers the object with the scene's manager, which
 * reads the collider list at that moment, so Awake has to fill it first. The state queries pass
 * over handles whose interactor is gone. The distance query gives interactors a measure by which
 * to rank their targets.
 */
#include "platform/xr/xr_base_interactable.h"

#include <algorithm>
#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/collider.h"
#include "platform/physics/sphere_collider.h"
#include "platform/xr/xr_base_interactor.h"
#include "platform/xr/xr_interaction_manager.h"

namespace tessellon {
namespace {

std::vector<XRBaseInteractor*> Live(const std::vector<Handle<XRBaseInteractor>>& list) {
    std::vector<XRBaseInteractor*> live;
    for (const auto& h : list) {
        if (XRBaseInteractor* i = h.Get()) live.push_back(i);
    }
    return live;
}

void Remove(std::vector<Handle<XRBaseInteractor>>& list, XRBaseInteractor* interactor) {
    // Dead handles go along with the named one, so destroyed interactors don't pile up in the
    // list.
    std::erase_if(list, [&](const Handle<XRBaseInteractor>& h) { return !h || h == interactor; });
}

float DistanceSqrTo(const Collider& collider, const glm::vec3& point) {
    if (const auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
        const OrientedBox world = box->WorldBox();
        // The transpose stands in for the inverse, which holds as long as the box axes are
        // orthonormal; it brings the point into the box's frame. With half extents of 1, a local
        // point (3, 0, 0) clamps to (1, 0, 0) and gives 2 squared, 4. A point inside clamps to
        // itself and gives 0.
        const glm::vec3 local = glm::transpose(world.axes) * (point - world.center);
        const glm::vec3 clamped = glm::clamp(local, -world.halfExtents, world.halfExtents);
        const glm::vec3 d = local - clamped;
        return glm::dot(d, d);
    }
    if (const auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
        const Sphere world = sphere->WorldSphere();
        const float outside = std::max(0.0f, glm::distance(point, world.center) - world.radius);
        return outside * outside;
    }
    // Other collider shapes are measured to their centre, not their surface, so a point inside one
    // can still have a distance above 0.
    const glm::vec3 d = collider.WorldCenter() - point;
    return glm::dot(d, d);
}

}  // namespace

void XRBaseInteractable::Awake() {
    if (colliders.empty()) {
        for (Collider* collider : gameObject().GetComponentsInChildren<Collider>(true)) {
            colliders.emplace_back(collider);
        }
    }
}

void XRBaseInteractable::OnEnable() {
    if (XRInteractionManager* manager = XRInteractionManager::GetOrCreate(scene())) {
        _manager = manager;
        manager->RegisterInteractable(*this);
    }
}

void XRBaseInteractable::OnDisable() {
    // Unregistering fires the exit events, and their handlers can still get the manager from
    // interactionManager(); that is why the handle is reset afterwards.
    if (XRInteractionManager* manager = _manager.Get()) manager->UnregisterInteractable(*this);
    _manager.Reset();
}

void XRBaseInteractable::SetInteractionLayers(InteractionLayerMask mask) {
    _interactionLayers = mask;
    if (XRInteractionManager* manager = _manager.Get()) manager->Revalidate(*this);
}

bool XRBaseInteractable::isHovered() const {
    // A destroyed interactor's handle stays in the list until the next Remove, so a list that
    // isn't empty proves nothing by itself.
    return std::any_of(_hovering.begin(), _hovering.end(), [](const auto& h) { return bool(h); });
}

bool XRBaseInteractable::isSelected() const {
    return std::any_of(_selecting.begin(), _selecting.end(), [](const auto& h) { return bool(h); });
}

std::vector<XRBaseInteractor*> XRBaseInteractable::interactorsHovering() const {
    return Live(_hovering);
}

std::vector<XRBaseInteractor*> XRBaseInteractable::interactorsSelecting() const {
    return Live(_selecting);
}

XRBaseInteractor* XRBaseInteractable::firstInteractorSelecting() const {
    for (const auto& h : _selecting) {
        if (XRBaseInteractor* i = h.Get()) return i;
    }
    return nullptr;
}

float XRBaseInteractable::GetDistanceSqrToPoint(const glm::vec3& point) const {
    float best = std::numeric_limits<float>::infinity();
    for (const Handle<Collider>& handle : colliders) {
        const Collider* collider = handle.Get();
        if (!collider || !collider->isActiveAndEnabled()) continue;
        best = std::min(best, DistanceSqrTo(*collider, point));
    }
    // Still infinite means that no collider counted: the list is empty, or its colliders are
    // destroyed or disabled.
    if (best == std::numeric_limits<float>::infinity()) {
        const glm::vec3 d = transform().position() - point;
        best = glm::dot(d, d);
    }
    return best;
}

bool XRBaseInteractable::IsHoverableBy(const XRBaseInteractor& interactor) const {
    return isActiveAndEnabled() &&
           InteractionLayers::Overlap(_interactionLayers, interactor.interactionLayers());
}

bool XRBaseInteractable::IsSelectableBy(const XRBaseInteractor& interactor) const {
    return IsHoverableBy(interactor);
}

void XRBaseInteractable::OnHoverEntering(const InteractionEventArgs& args) {
    // Removing before appending keeps an interactor from being listed twice.
    Remove(_hovering, args.interactorObject);
    _hovering.emplace_back(args.interactorObject);
}

void XRBaseInteractable::OnHoverEntered(const InteractionEventArgs& args) {
    hoverEntered.Fire(args);
}

void XRBaseInteractable::OnHoverExiting(const InteractionEventArgs& args) {
    Remove(_hovering, args.interactorObject);
}

void XRBaseInteractable::OnHoverExited(const InteractionEventArgs& args) {
    hoverExited.Fire(args);
}

void XRBaseInteractable::OnSelectEntering(const InteractionEventArgs& args) {
    Remove(_selecting, args.interactorObject);
    _selecting.emplace_back(args.interactorObject);
}

void XRBaseInteractable::OnSelectEntered(const InteractionEventArgs& args) {
    selectEntered.Fire(args);
}

void XRBaseInteractable::OnSelectExiting(const InteractionEventArgs& args) {
    // The list changes here, before OnSelectExited fires, so exit handlers already see this
    // interactor gone from the selection.
    Remove(_selecting, args.interactorObject);
}

void XRBaseInteractable::OnSelectExited(const InteractionEventArgs& args) {
    selectExited.Fire(args);
}

XRInteractionManager* XRBaseInteractable::interactionManager() const {
    return _manager.Get();
}

}  // namespace tessellon
