#pragma once

#include <memory>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/xr/interaction_events.h"

namespace tessellon {

class Material;
class MeshRenderer;
class Slider;
class UiRect;
class XRBaseInteractable;

// The knob of a colour slider, dragged by hand. It sits on the grab target (a grab interactable,
// a child of the slider's track, which is the grab target's parent: its position is the track's
// centre and its right axis the track's direction). The track is `_usableSliderLength` of the
// background's world width long; value 1 is at its start (centre - right * L/2), value 0 at its
// end. While held, the knob follows the grab target's projection onto the track (clamped to its
// ends) and sets the slider's value; while not held, the grab target follows the knob.
class SliderGrabbable : public Component {
public:
    Handle<Transform> sliderMarker;  // the visible knob
    std::shared_ptr<Material> hoverMaterial;
    Handle<UiRect> gradientBackground;
    Handle<Slider> slider;

    // The fraction of the background's width that the knob travels (scene value).
    void SetUsableSliderLength(float fraction) { _usableSliderLength = fraction; }

    // Places knob and grab target for the value (clamped to 0..1) and keeps it for
    // FixSliderKnobPosition. The slider's value-changed event calls this.
    void SetSliderValue(float value);
    // Places the knob again for the track's current world length.
    void FixSliderKnobPosition() { SetSliderValue(_value); }
    float SliderWorldLength() const;

    bool grabbed() const { return _grabbed; }
    int hoveredCount() const { return _hoveredCount; }
    float value() const { return _value; }
    // The knob's position for a value (clamped to 0..1).
    glm::vec3 PositionForValue(float value) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void HoverEntered(const InteractionEventArgs& args);
    void HoverExited(const InteractionEventArgs& args);
    void Grabbed(const InteractionEventArgs& args);
    void Released(const InteractionEventArgs& args);
    void ShowMaterial(const std::shared_ptr<Material>& material);
    glm::vec3 TrackStart() const;
    glm::vec3 TrackDirection() const;

    Handle<Transform> _slider;
    std::shared_ptr<Material> _defaultMaterial;
    Handle<MeshRenderer> _meshRenderer;
    Handle<XRBaseInteractable> _interactable;
    bool _grabbed = false;
    float _usableSliderLength = 0.9f;
    int _hoveredCount = 0;
    float _value = 0;
    struct Tokens {
        InteractionEvent::Token hoverEnter = 0, hoverExit = 0, select = 0, release = 0;
    } _tokens;
};

}  // namespace tessellon
