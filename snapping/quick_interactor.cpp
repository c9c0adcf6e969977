#include "snapping/quick_interactor.h"

#include <algorithm>
#include <limits>

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/xr/xr_base_interactor.h"
#include "snapping/brick_hover.h"

namespace tessellon {

std::vector<QuickInteractable*> QuickInteractor::HoveredObjects() const {
    std::vector<QuickInteractable*> found;
    for (const auto& [object, interactable] : _hoveredObjects) {
        if (object && interactable) found.push_back(interactable.Get());
    }
    return found;
}

void QuickInteractor::Awake() {
    if (!brickHover) brickHover = GetComponent<BrickHover>();
    _grab = GetComponent<XRBaseInteractor>();
}

void QuickInteractor::Start() {
    // A grip still held from before (across a scene reload) has had its press: the next press
    // is a new one.
    _interacting = GripHeld(scene().GetSystem<Input>());
}

bool QuickInteractor::GripHeld(const Input* input) const {
    if (!input) return false;
    const Hand hand = leftHand ? Hand::Left : Hand::Right;
    return input->GetButton(hand, ControllerButton::Grip) ||
           (_debugGrabEnabled && input->GetMouseButton(MouseButton::Left));
}

bool QuickInteractor::GrabLocked() const {
    const XRBaseInteractor* grab = _grab.Get();
    return grab && grab->interactionLayers() == InteractionLayers::Nothing;
}

void QuickInteractor::Update() {
    const bool held = GripHeld(scene().GetSystem<Input>());
    if (_interacting) {
        if (!held) _interacting = false;
        return;
    }
    if (_hoveredObjects.empty() || !held) return;
    // A hand that holds a brick has had this press for the grab: what it comes to touch with the
    // grip still down (a placed brick under the held one) stays where it is. The brick hover
    // lets go of its holding mark a frame after the highlight, so it cannot be the guard.
    if (const XRBaseInteractor* grab = _grab.Get(); grab && grab->hasSelection()) {
        _interacting = true;
        return;
    }
    std::erase_if(_hoveredObjects, [this](const auto& entry) {
        const GameObject* object = entry.first.Get();
        return !object || !entry.second || !object->activeInHierarchy() ||
               !Contains(interactionMask, object->layer());
    });
    if (_hoveredObjects.empty() || GrabLocked()) return;

    const glm::vec3 hand = transform().position();
    const auto* chosen = &_hoveredObjects.front();
    if (_hoveredObjects.size() > 1) {
        float best = std::numeric_limits<float>::infinity();
        for (const auto& entry : _hoveredObjects) {
            const glm::vec3 offset = entry.first->transform().position() - hand;
            const float d = glm::dot(offset, offset);
            if (d < best) {
                best = d;
                chosen = &entry;
            }
        }
    }
    QuickInteractable* interactable = chosen->second.Get();
    const BrickHover* hover = brickHover.Get();
    const bool highlighted = hover && hover->HoveredBrick() == chosen->first.Get();
    if (!highlighted && !interactable->IsPickerTile()) return;
    _tempHoveredInteractable = interactable;
    // Marked first: an interaction that throws has still had its press.
    _interacting = true;
    interactable->Interact(*this);
}

void QuickInteractor::OnTriggerEnter(Collider& other) {
    GameObject& touched = other.gameObject();
    if (!Contains(interactionMask, touched.layer())) return;
    QuickInteractable* interactable = touched.GetComponentInParent<QuickInteractable>();
    if (!interactable) return;
    GameObject* object = &interactable->gameObject();
    const bool known = std::any_of(_hoveredObjects.begin(), _hoveredObjects.end(),
                                   [&](const auto& entry) { return entry.first.Get() == object; });
    if (known) return;
    _hoveredObjects.emplace_back(object, interactable);
    if (BrickHover* hover = brickHover.Get()) hover->HoverEntered(*object);
}

void QuickInteractor::OnTriggerExit(Collider& other) {
    QuickInteractable* interactable = other.gameObject().GetComponentInParent<QuickInteractable>();
    if (!interactable) return;
    GameObject* object = &interactable->gameObject();
    std::erase_if(_hoveredObjects,
                  [&](const auto& entry) { return !entry.first || entry.first.Get() == object; });
    if (BrickHover* hover = brickHover.Get()) hover->HoverExited(object);
}

}  // namespace tessellon
