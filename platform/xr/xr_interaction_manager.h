#pragma once

#include <unordered_map>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class Collider;
class Scene;
class XRBaseInteractable;
class XRBaseInteractor;

// The one interaction manager of a scene: knows every enabled interactor and interactable,
// starts and ends hovers and selections, and in its LateUpdate runs the frame's pass: for each
// interactor, ends selections and hovers that are no longer valid (the other side disabled or
// destroyed, interaction layers that no longer meet, the select button released), then hovers
// what the interactor could act on now and, when its select button is held and it holds
// nothing, selects the best target no other interactor holds.
//
// Game code forces interactions through SelectEnter / SelectExit / HoverExit and hands a held
// object from one interactor to another with TransferSelection. All events fire inside these
// calls (see XRBaseInteractable for their order). Main thread only.
class XRInteractionManager final : public Component {
public:
    // The scene's manager, or null.
    static XRInteractionManager* Find(Scene& scene);
    // The scene's manager, made on an object of its own when the scene has none.
    static XRInteractionManager* GetOrCreate(Scene& scene);

    void RegisterInteractor(XRBaseInteractor& interactor);
    // Ends its selections and hovers (canceled).
    void UnregisterInteractor(XRBaseInteractor& interactor);
    void RegisterInteractable(XRBaseInteractable& interactable);
    void UnregisterInteractable(XRBaseInteractable& interactable);

    // The interactable a collider stands for, or null.
    XRBaseInteractable* InteractableForCollider(const Collider& collider) const;
    // Live registered interactables, in registration order.
    std::vector<XRBaseInteractable*> interactables() const;
    std::vector<XRBaseInteractor*> interactors() const;

    // Selects the interactable with the interactor, ending first whatever the interactor holds
    // and whoever else holds the interactable. False (nothing changes) when either is not
    // registered or their interaction layers do not meet.
    bool SelectEnter(XRBaseInteractor& interactor, XRBaseInteractable& interactable);
    // Nothing when the interactor does not select it.
    void SelectExit(XRBaseInteractor& interactor, XRBaseInteractable& interactable);
    bool HoverEnter(XRBaseInteractor& interactor, XRBaseInteractable& interactable);
    void HoverExit(XRBaseInteractor& interactor, XRBaseInteractable& interactable);
    // Ends the selection of `from` and selects with `to`; events fire for both.
    bool TransferSelection(XRBaseInteractor& from, XRBaseInteractor& to,
                           XRBaseInteractable& interactable);

    // Ends at once the hovers and selections whose layers no longer meet.
    void Revalidate(XRBaseInteractor& interactor);
    void Revalidate(XRBaseInteractable& interactable);

    // The frame's pass (see the class comment); LateUpdate runs it.
    void ProcessInteractors();
    void LateUpdate() override;
    void OnDestroy() override;

private:
    bool Registered(const XRBaseInteractor& interactor) const;
    bool Registered(const XRBaseInteractable& interactable) const;
    bool KeepSelection(const XRBaseInteractor& interactor,
                       const XRBaseInteractable& interactable) const;
    void EndSelection(XRBaseInteractor& interactor, XRBaseInteractable& interactable,
                      bool canceled);
    void EndHover(XRBaseInteractor& interactor, XRBaseInteractable& interactable, bool canceled);
    void Process(XRBaseInteractor& interactor);

    std::vector<Handle<XRBaseInteractor>> _interactors;
    std::vector<Handle<XRBaseInteractable>> _interactables;
    std::unordered_map<const Collider*, Handle<XRBaseInteractable>> _colliders;
};

}  // namespace tessellon
