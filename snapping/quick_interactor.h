#pragma once

#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "snapping/quick_interactable.h"

namespace tessellon {

class BrickHover;
class Collider;
class GameObject;
class Input;
class XRBaseInteractor;

// A hand's quick interactor, on the hand's trigger volume (beside its direct interactor): the
// quick interactables it touches are its hover map; a grip press acts on the nearest of them,
// once per press, when it is what the hand's brick hover highlights or a picker tile. A press
// made while the hand's grab holds something belongs to that grab and acts on nothing here.
//
// A hand whose grab is locked (its direct interactor's layers are none, during a handover)
// does not act, and a touched object whose layer has left `interactionMask` since it came (the
// room was locked) is dropped at the press rather than acted on.
class QuickInteractor final : public QuickInteractorBase {
public:
    // The hand's brick hover; the one on this object when empty.
    Handle<BrickHover> brickHover;

    // The interactables touching the trigger, in the order they came, live ones only.
    std::vector<QuickInteractable*> HoveredObjects() const;
    // The interactable chosen at the last press, or null.
    QuickInteractable* lastInteracted() const { return _tempHoveredInteractable.Get(); }
    // A press has been handled and the grip not yet released.
    bool interacting() const { return _interacting; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    bool GripHeld(const Input* input) const;
    bool GrabLocked() const;

    std::vector<std::pair<Handle<GameObject>, Handle<QuickInteractable>>> _hoveredObjects;
    Handle<QuickInteractable> _tempHoveredInteractable;
    Handle<XRBaseInteractor> _grab;
    // The left mouse button as the left hand's grip, in an editor of the scene only; the game
    // has none, so it stays off.
    bool _debugGrabEnabled = false;
    bool _interacting = false;
};

}  // namespace tessellon
