/*
 * Links a hand-dragged grab target, a visible knob and a slider value. Interaction events set the
 * grabbed flag and hover count, which decide the knob's material and which object leads in Update.
 * While held, the target's position is projected onto the track and becomes a value; otherwise the
 * target returns to the knob. SetSliderValue goes the other way, from a value to a position, and
 * both directions share the same track start, direction and length.
 */
#include "picker/slider_grabbable.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/transform.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"
#include "platform/xr/xr_base_interactable.h"

namespace tessellon {

void SliderGrabbable::Awake() {
    // The parent is remembered now because Released needs it to put the grab target back.
    _slider = transform().parent();
    if (sliderMarker) {
        _meshRenderer = sliderMarker->gameObject().GetComponent<MeshRenderer>();
        if (_meshRenderer) _defaultMaterial = _meshRenderer->sharedMaterial();
    }
}

void SliderGrabbable::OnEnable() {
    _interactable = GetComponent<XRBaseInteractable>();
    XRBaseInteractable* grab = _interactable.Get();
    if (!grab) return;
    // The callbacks hold a handle instead of a bare pointer, so an event arriving after this
    // component is gone does nothing.
    const Handle<SliderGrabbable> self(this);
    auto bind = [self](void (SliderGrabbable::*handler)(const InteractionEventArgs&)) {
        return [self, handler](const InteractionEventArgs& args) {
            if (self) (self.Get()->*handler)(args);
        };
    };
    _tokens.hoverEnter = grab->hoverEntered.Subscribe(bind(&SliderGrabbable::HoverEntered));
    _tokens.hoverExit = grab->hoverExited.Subscribe(bind(&SliderGrabbable::HoverExited));
    _tokens.select = grab->selectEntered.Subscribe(bind(&SliderGrabbable::Grabbed));
    _tokens.release = grab->selectExited.Subscribe(bind(&SliderGrabbable::Released));
}

void SliderGrabbable::OnDisable() {
    if (XRBaseInteractable* grab = _interactable.Get()) {
        grab->hoverEntered.Unsubscribe(_tokens.hoverEnter);
        grab->hoverExited.Unsubscribe(_tokens.hoverExit);
        grab->selectEntered.Unsubscribe(_tokens.select);
        grab->selectExited.Unsubscribe(_tokens.release);
    }
    // The tokens belong to the subscriptions just dropped; OnEnable fills in new ones.
    _tokens = {};
}

void SliderGrabbable::HoverEntered(const InteractionEventArgs&) {
    ++_hoveredCount;
    ShowMaterial(hoverMaterial);
}

void SliderGrabbable::HoverExited(const InteractionEventArgs&) {
    _hoveredCount = std::max(0, _hoveredCount - 1);
    // With two hands hovering, the first to leave lowers the count to 1 and the highlight stays. A
    // held knob also keeps it, even with no hover left.
    if (_hoveredCount == 0 && !_grabbed) ShowMaterial(_defaultMaterial);
}

void SliderGrabbable::Grabbed(const InteractionEventArgs&) {
    _grabbed = true;
    ShowMaterial(hoverMaterial);
}

void SliderGrabbable::Released(const InteractionEventArgs&) {
    _grabbed = false;
    // The hand may have pulled the target off the track, so it goes back to the knob.
    if (sliderMarker) transform().SetPosition(sliderMarker->position());
    if (_hoveredCount == 0) ShowMaterial(_defaultMaterial);
    // A toolkit may take the grab target out of its parent while it is held.
    if (_slider && transform().parent() != _slider.Get()) transform().SetParent(_slider.Get());
}

void SliderGrabbable::ShowMaterial(const std::shared_ptr<Material>& material) {
    // An unset material leaves the current one in place.
    if (MeshRenderer* renderer = _meshRenderer.Get(); renderer && material) {
        renderer->SetSharedMaterial(material);
    }
}

float SliderGrabbable::SliderWorldLength() const {
    if (!gradientBackground) return 0.0f;
    // With the default fraction 0.9, a world scale of 0.001 and a width of 300, the track is 0.27
    // long. Scaling the menu changes this length.
    return _usableSliderLength * gradientBackground->transform().lossyScale().x *
           gradientBackground->width;
}

glm::vec3 SliderGrabbable::TrackDirection() const {
    return _slider ? _slider->right() : math::Right;
}

glm::vec3 SliderGrabbable::TrackStart() const {
    const glm::vec3 centre = _slider ? _slider->position() : transform().position();
    return centre - TrackDirection() * (SliderWorldLength() * 0.5f);
}

glm::vec3 SliderGrabbable::PositionForValue(float value) const {
    // Distance from the start falls as the value rises: on a 0.27 track, value 0.75 lies 0.25 *
    // 0.27 = 0.0675 from the start.
    return TrackStart() + TrackDirection() * ((1.0f - math::Clamp01(value)) * SliderWorldLength());
}

void SliderGrabbable::SetSliderValue(float value) {
    // Stored as given; only the position is clamped.
    _value = value;
    const glm::vec3 position = PositionForValue(value);
    if (sliderMarker) sliderMarker->SetPosition(position);
    transform().SetPosition(position);
}

void SliderGrabbable::Update() {
    if (!_grabbed) {
        if (sliderMarker) transform().SetPosition(sliderMarker->position());
        return;
    }
    const float length = SliderWorldLength();
    const glm::vec3 start = TrackStart();
    const glm::vec3 direction = TrackDirection();
    // The dot product drops any sideways movement of the hand, and the clamp stops the knob at the
    // track's ends.
    const float along =
        math::Clamp(glm::dot(transform().position() - start, direction), 0.0f, length);
    if (sliderMarker) sliderMarker->SetPosition(start + direction * along);
    // Inverse of PositionForValue: 0.0675 along a 0.27 track gives 0.75 again. A track of zero
    // length sets no value, which avoids dividing by zero. _value is not written here; it changes
    // when the slider's event calls SetSliderValue.
    if (slider && length > 0.0f) slider->SetValue(1.0f - along / length);
}

}  // namespace tessellon
