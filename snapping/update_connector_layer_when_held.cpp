/*
 * Switches a brick's connector objects between two layers on the grab's select events: Awake
 * gathers the connectors and subscribes, MoveTo sets the layer, and OnDestroy drops both
 * subscriptions.
 */
#include "snapping/update_connector_layer_when_held.h"

#include "common/project_layers.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/xr/xr_grab_interactable.h"

namespace tessellon {

void UpdateConnectorLayerWhenHeld::Awake() {
    if (connectors.empty()) {
        for (const Handle<GameObject>& group : {maleConnectorParent, femaleConnectorParent}) {
            const GameObject* parent = group.Get();
            if (!parent) continue;
            // Takes direct children only; objects deeper in a group are not listed.
            for (const Transform* child : parent->transform().children()) {
                connectors.emplace_back(&child->gameObject());
            }
        }
    }
    _grab = GetComponent<XRGrabInteractable>();
    XRGrabInteractable* grab = _grab.Get();
    // Without a grab nothing is subscribed, so this component never changes the layers.
    if (!grab) return;
    _enteredToken = grab->selectEntered.Subscribe(
        [this](const InteractionEventArgs&) { MoveTo(HeldConnectorLayer); });
    _exitedToken = grab->selectExited.Subscribe(
        [this](const InteractionEventArgs&) { MoveTo(ConnectorLayer); });
}

void UpdateConnectorLayerWhenHeld::OnDestroy() {
    // The callbacks capture this, so a grab that outlives the component must not keep them.
    if (XRGrabInteractable* grab = _grab.Get()) {
        grab->selectEntered.Unsubscribe(_enteredToken);
        grab->selectExited.Unsubscribe(_exitedToken);
    }
}

void UpdateConnectorLayerWhenHeld::MoveTo(int layer) {
    for (const Handle<GameObject>& connector : connectors) {
        if (GameObject* c = connector.Get()) c->SetLayer(layer);
    }
}

}  // namespace tessellon
