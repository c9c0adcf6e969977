/*
 * Links the grab target and the category slider in both directions. Start subscribes to the hover
 * and select events of the interactable on the same object; Grabbed and Released switch
 * beingGrabbed, which decides the direction. While it is set, Update sends the target's position
 * to selectedCategoryManager; otherwise LateUpdate puts the target back at the manager's position.
 */
#include "picker/brick_slider_grabbable.h"

#include "picker/selected_category_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/render/mesh_renderer.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_base_interactor.h"
#include "snapping/quick_interactable.h"

namespace tessellon {

void BrickSliderGrabbable::Start() {
    // With fewer than two materials _unhoveredMaterial stays null, and ShowSecondMaterial then
    // leaves the renderer as it is.
    if (sliderRenderer && sliderRenderer->sharedMaterials().size() > 1) {
        _unhoveredMaterial = sliderRenderer->sharedMaterials()[1];
    }
    _interactable = GetComponent<XRBaseInteractable>();
    XRBaseInteractable* grab = _interactable.Get();
    if (!grab) return;
    // The callbacks hold a handle and test it, so an event that arrives after this component is
    // gone does nothing.
    const Handle<BrickSliderGrabbable> self(this);
    auto bind = [self](void (BrickSliderGrabbable::*handler)(const InteractionEventArgs&)) {
        return [self, handler](const InteractionEventArgs& args) {
            if (self) (self.Get()->*handler)(args);
        };
    };
    _tokens[0] = grab->hoverEntered.Subscribe(bind(&BrickSliderGrabbable::HoverEntered));
    _tokens[1] = grab->hoverExited.Subscribe(bind(&BrickSliderGrabbable::HoverExited));
    _tokens[2] = grab->selectEntered.Subscribe(bind(&BrickSliderGrabbable::Grabbed));
    _tokens[3] = grab->selectExited.Subscribe(bind(&BrickSliderGrabbable::Released));
}

void BrickSliderGrabbable::OnDestroy() {
    // Each token must go back to the event it came from, in the order used in Start.
    if (XRBaseInteractable* grab = _interactable.Get()) {
        grab->hoverEntered.Unsubscribe(_tokens[0]);
        grab->hoverExited.Unsubscribe(_tokens[1]);
        grab->selectEntered.Unsubscribe(_tokens[2]);
        grab->selectExited.Unsubscribe(_tokens[3]);
    }
}

void BrickSliderGrabbable::ShowSecondMaterial(const std::shared_ptr<Material>& material) {
    MeshRenderer* renderer = sliderRenderer.Get();
    if (!renderer || !material) return;
    // Works on a copy of the list and sets it back whole, so the first slot keeps its material.
    std::vector<std::shared_ptr<Material>> materials = renderer->sharedMaterials();
    if (materials.size() < 2) materials.resize(2);
    materials[1] = material;
    renderer->SetSharedMaterials(std::move(materials));
}

void BrickSliderGrabbable::HoverEntered(const InteractionEventArgs&) {
    // A held target keeps its plain look, even when another hand starts to hover it.
    if (!beingGrabbed) ShowSecondMaterial(hoveredMaterial);
}

void BrickSliderGrabbable::HoverExited(const InteractionEventArgs&) {
    ShowSecondMaterial(_unhoveredMaterial);
}

void BrickSliderGrabbable::Grabbed(const InteractionEventArgs& args) {
    beingGrabbed = true;
    _beingGrabbedWithLeftHand = false;
    if (args.interactorObject) {
        const auto* quick = args.interactorObject->GetComponent<QuickInteractorBase>();
        // The quick interactor's own flag wins over the hand field. Without an interactor the grab
        // counts as right-handed.
        _beingGrabbedWithLeftHand =
            quick ? quick->leftHand : args.interactorObject->hand == Hand::Left;
    }
    if (selectedCategoryManager) selectedCategoryManager->PlayerGrabbed();
    // The hand usually still hovers at this point, so the highlight is taken off here without
    // waiting for HoverExited.
    ShowSecondMaterial(_unhoveredMaterial);
}

void BrickSliderGrabbable::Released(const InteractionEventArgs&) {
    beingGrabbed = false;
    if (selectedCategoryManager) selectedCategoryManager->PlayerReleased();
}

void BrickSliderGrabbable::Update() {
    if (beingGrabbed && selectedCategoryManager) {
        selectedCategoryManager->SetPosition(transform().position(), _beingGrabbedWithLeftHand);
    }
}

void BrickSliderGrabbable::LateUpdate() {
    // While held the hand places the target (the toolkit moves it after the updates); pulling it
    // back onto the handle then would make the next frame read the handle instead of the hand.
    if (!beingGrabbed && selectedCategoryManager) {
        transform().SetPosition(selectedCategoryManager->transform().position());
    }
}

}  // namespace tessellon
