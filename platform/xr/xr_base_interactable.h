#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/xr/interaction_events.h"
#include "platform/xr/interaction_layers.h"

namespace tessellon {

class Collider;
class XRBaseInteractor;
class XRInteractionManager;

// Something interactors can hover over and select. Registered with the scene's interaction
// manager while enabled; disabling or destroying it ends its hovers and selections (canceled).
//
// Events, in this order for a select: the interactor's and then the interactable's
// OnSelectEntering (state updated, a grab takes hold), then the interactor's and then the
// interactable's selectEntered event. Exits mirror it. Handlers may start or end other
// interactions; the manager copes.
//
// One interactor at a time selects it (single selection): selecting it with another interactor
// through the manager first ends the current selection.
class XRBaseInteractable : public Component {
public:
    // Colliders that stand for this interactable (touched by direct interactors, hit by rays).
    // Empty at Awake: every collider on the object and its descendants is taken.
    std::vector<Handle<Collider>> colliders;

    InteractionEvent hoverEntered;
    InteractionEvent hoverExited;
    InteractionEvent selectEntered;
    InteractionEvent selectExited;

    InteractionLayerMask interactionLayers() const { return _interactionLayers; }
    // A mask that no longer shares a layer with an interactor ends that interactor's hover and
    // selection at once (a mask of nothing lets go of the object).
    void SetInteractionLayers(InteractionLayerMask mask);

    bool isHovered() const;
    bool isSelected() const;
    // Live interactors only.
    std::vector<XRBaseInteractor*> interactorsHovering() const;
    std::vector<XRBaseInteractor*> interactorsSelecting() const;
    XRBaseInteractor* firstInteractorSelecting() const;

    // The manager this interactable is registered with while enabled.
    XRInteractionManager* interactionManager() const;

    // The squared distance from a point to the nearest of the colliders (to the object's
    // position when it has none).
    float GetDistanceSqrToPoint(const glm::vec3& point) const;

    virtual bool IsHoverableBy(const XRBaseInteractor& interactor) const;
    virtual bool IsSelectableBy(const XRBaseInteractor& interactor) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    friend class XRInteractionManager;

    // Called by the manager around the events (see the class comment). Overrides call the base.
    virtual void OnHoverEntering(const InteractionEventArgs& args);
    virtual void OnHoverEntered(const InteractionEventArgs& args);
    virtual void OnHoverExiting(const InteractionEventArgs& args);
    virtual void OnHoverExited(const InteractionEventArgs& args);
    virtual void OnSelectEntering(const InteractionEventArgs& args);
    virtual void OnSelectEntered(const InteractionEventArgs& args);
    virtual void OnSelectExiting(const InteractionEventArgs& args);
    virtual void OnSelectExited(const InteractionEventArgs& args);

private:
    InteractionLayerMask _interactionLayers = InteractionLayers::Everything;
    std::vector<Handle<XRBaseInteractor>> _hovering;
    std::vector<Handle<XRBaseInteractor>> _selecting;
    Handle<XRInteractionManager> _manager;
};

}  // namespace tessellon
