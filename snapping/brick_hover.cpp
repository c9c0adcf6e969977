/*
 * Keeps the object nearest to one hand as the hovered one and highlights it if it is a brick. The
 * interactor's hover events fill and empty a list of candidates; Update prunes that list, picks
 * the closest entry and moves the highlight when the choice changes. Select events set
 * _holdingSomething, which makes the next Update drop a present highlight. _hovered and
 * _hoveredAttach describe the same choice and have to change together.
 */
#include "snapping/brick_hover.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_base_interactor.h"
#include "snapping/brick_attach.h"
#include "snapping/quick_interactable.h"

namespace tessellon {

GameObject* BrickHover::HoveredBrick() const {
    return _holdingSomething ? nullptr : _hovered.Get();
}

std::vector<GameObject*> BrickHover::hoveredObjects() const {
    std::vector<GameObject*> objects;
    for (const Handle<GameObject>& object : _hoveredObjects) {
        if (GameObject* o = object.Get()) objects.push_back(o);
    }
    return objects;
}

void BrickHover::Awake() {
    _interactor = GetComponent<XRBaseInteractor>();
}

void BrickHover::OnEnable() {
    XRBaseInteractor* interactor = _interactor.Get();
    if (!interactor) return;
    // Captured by value below, since the callbacks outlive this call. It yields null for an event
    // without an interactable.
    auto object = [](const InteractionEventArgs& args) -> GameObject* {
        return args.interactableObject ? &args.interactableObject->gameObject() : nullptr;
    };
    _tokens[0] = interactor->hoverEntered.Subscribe([this, object](const InteractionEventArgs& a) {
        if (GameObject* o = object(a)) HoverEntered(*o);
    });
    _tokens[1] = interactor->hoverExited.Subscribe(
        [this, object](const InteractionEventArgs& a) { HoverExited(object(a)); });
    _tokens[2] = interactor->selectEntered.Subscribe([this, object](const InteractionEventArgs& a) {
        if (GameObject* o = object(a)) SelectEntered(*o);
    });
    _tokens[3] = interactor->selectExited.Subscribe([this, object](const InteractionEventArgs& a) {
        if (GameObject* o = object(a)) SelectExited(*o);
    });
}

void BrickHover::OnDisable() {
    if (XRBaseInteractor* interactor = _interactor.Get()) {
        // The indices must match the order of subscription in OnEnable.
        interactor->hoverEntered.Unsubscribe(_tokens[0]);
        interactor->hoverExited.Unsubscribe(_tokens[1]);
        interactor->selectEntered.Unsubscribe(_tokens[2]);
        interactor->selectExited.Unsubscribe(_tokens[3]);
    }
    std::fill(std::begin(_tokens), std::end(_tokens), 0);
}

void BrickHover::HoverEntered(GameObject& object) {
    if (!QuickInteractorBase::Contains(interactionLayerMask, object.layer())) return;
    const Handle<GameObject> handle(&object);
    // SelectEntered calls this as well, so an object that is already hovered must not be listed
    // twice.
    if (std::find(_hoveredObjects.begin(), _hoveredObjects.end(), handle) != _hoveredObjects.end())
        return;
    _hoveredObjects.push_back(handle);
}

void BrickHover::HoverExited(GameObject* object) {
    if (!object) return;
    const Handle<GameObject> handle(object);
    std::erase(_hoveredObjects, handle);
    // The exit of some other object leaves the highlight alone.
    if (_hovered.Get() == object) ClearHighlight();
}

void BrickHover::SelectEntered(GameObject& object) {
    _holdingSomething = true;
    HoverEntered(object);
    if (auto* attach = object.GetComponent<BrickAttach>(); attach && !attach->Held) {
        attach->SetHeld(true);
    }
}

void BrickHover::SelectExited(GameObject& object) {
    _holdingSomething = false;
    if (auto* attach = object.GetComponent<BrickAttach>(); attach && attach->Held) {
        attach->SetHeld(false);
    }
}

void BrickHover::ClearHighlight() {
    // Passing left clears this hand's flag only; BrickAttach keeps one for each hand, so a hover
    // by the other hand stays.
    if (BrickAttach* attach = _hoveredAttach.Get()) attach->SetHovered(false, left);
    _hovered = nullptr;
    _hoveredAttach = nullptr;
}

void BrickHover::Update() {
    if (_hovered && _holdingSomething) {
        ClearHighlight();
        return;
    }
    // A highlighted object that went away leaves nothing highlighted.
    if (!_hovered) _hoveredAttach = nullptr;
    if (!_hovered && _holdingSomething) _holdingSomething = false;

    const glm::vec3 hand = transform().position();
    // Every handle left after this is live, so the search below can use them without a null test.
    // An object dropped for its distance returns to the list only through HoverEntered.
    std::erase_if(_hoveredObjects, [&](const Handle<GameObject>& object) {
        const GameObject* o = object.Get();
        return !o || glm::distance(o->transform().position(), hand) > MaxDistance;
    });
    if (_hoveredObjects.empty() || _holdingSomething) return;

    GameObject* candidate = _hoveredObjects.front().Get();
    if (_hoveredObjects.size() > 1) {
        float best = glm::distance(candidate->transform().position(), hand);
        for (const Handle<GameObject>& object : _hoveredObjects) {
            const float d = glm::distance(object->transform().position(), hand);
            // Strictly less, so the earlier entry wins a tie: distances of 0.05, 0.03 and 0.03
            // choose the second.
            if (d < best) {
                best = d;
                candidate = object.Get();
            }
        }
    }
    // Without this return SetHovered would be called again each frame for an unchanged choice.
    if (candidate == _hovered.Get()) return;
    // An object without a BrickAttach can still be the choice: it shows no highlight itself, but
    // the previous brick loses its own.
    BrickAttach* attach = candidate->GetComponent<BrickAttach>();
    if (attach) attach->SetHovered(true, left);
    if (BrickAttach* previous = _hoveredAttach.Get(); previous && previous != attach) {
        previous->SetHovered(false, left);
    }
    _hovered = candidate;
    _hoveredAttach = attach;
}

}  // namespace tessellon
