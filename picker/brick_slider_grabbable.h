#pragma once

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/xr/interaction_events.h"

namespace tessellon {

class Material;
class MeshRenderer;
class SelectedCategoryManager;
class XRBaseInteractable;

// The grab target of the category slider. While a hand holds it, it feeds its position to the
// category slider every frame; otherwise it sits on the category handle. The renderer's second
// material slot shows whether a hand hovers it.
class BrickSliderGrabbable : public Component {
public:
    Handle<SelectedCategoryManager> selectedCategoryManager;
    std::shared_ptr<Material> hoveredMaterial;
    Handle<MeshRenderer> sliderRenderer;
    bool beingGrabbed = false;

    bool beingGrabbedWithLeftHand() const { return _beingGrabbedWithLeftHand; }

    void Start() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

private:
    void HoverEntered(const InteractionEventArgs& args);
    void HoverExited(const InteractionEventArgs& args);
    void Grabbed(const InteractionEventArgs& args);
    void Released(const InteractionEventArgs& args);
    void ShowSecondMaterial(const std::shared_ptr<Material>& material);

    std::shared_ptr<Material> _unhoveredMaterial;
    bool _beingGrabbedWithLeftHand = false;
    Handle<XRBaseInteractable> _interactable;
    InteractionEvent::Token _tokens[4] = {0, 0, 0, 0};
};

}  // namespace tessellon
