/*
 * Keeps the interactor's side of hovering and selecting and measures how fast its attach point
 * moves. The interaction manager edits the two handle lists through the Entering and Exiting calls
 * and fires the events through the Entered and Exited ones; it also polls the select button
 * through this class. Each LateUpdate adds a sample of the attach point's world pose, from which
 * the velocities handed to thrown objects are worked out. Enabling registers with the manager and
 * discards old samples, and disabling has the manager end what is held and hovered.
 */
#include "platform/xr/xr_base_interactor.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/xr/tracked_pose_driver.h"
#include "platform/xr/xr_base_interactable.h"
#include "platform/xr/xr_interaction_manager.h"

namespace tessellon {
namespace {

std::vector<XRBaseInteractable*> Live(const std::vector<Handle<XRBaseInteractable>>& list) {
    std::vector<XRBaseInteractable*> live;
    for (const auto& h : list) {
        if (XRBaseInteractable* i = h.Get()) live.push_back(i);
    }
    return live;
}

void Remove(std::vector<Handle<XRBaseInteractable>>& list, XRBaseInteractable* interactable) {
    std::erase_if(list,
                  [&](const Handle<XRBaseInteractable>& h) { return !h || h == interactable; });
}

bool Contains(const std::vector<Handle<XRBaseInteractable>>& list,
              const XRBaseInteractable& interactable) {
    return std::any_of(list.begin(), list.end(), [&](const auto& h) { return h == &interactable; });
}

}  // namespace

void XRBaseInteractor::Awake() {
    // Looked up once, here. Without a driver the velocity is still measured, but jumps go
    // unnoticed.
    _driver = gameObject().GetComponentInParent<TrackedPoseDriver>();
}

void XRBaseInteractor::OnEnable() {
    if (XRInteractionManager* manager = XRInteractionManager::GetOrCreate(scene())) {
        _manager = manager;
        manager->RegisterInteractor(*this);
    }
    // Samples from before a pause in being enabled would otherwise be averaged with new ones, as
    // if the hand had moved all that time.
    _samples.clear();
}

void XRBaseInteractor::OnDisable() {
    if (XRInteractionManager* manager = _manager.Get()) manager->UnregisterInteractor(*this);
    _manager.Reset();
}

void XRBaseInteractor::SetInteractionLayers(InteractionLayerMask mask) {
    _interactionLayers = mask;
    if (XRInteractionManager* manager = _manager.Get()) manager->Revalidate(*this);
}

bool XRBaseInteractor::hasSelection() const {
    return std::any_of(_selected.begin(), _selected.end(), [](const auto& h) { return bool(h); });
}

bool XRBaseInteractor::hasHover() const {
    return std::any_of(_hovered.begin(), _hovered.end(), [](const auto& h) { return bool(h); });
}

bool XRBaseInteractor::IsSelecting(const XRBaseInteractable& interactable) const {
    return Contains(_selected, interactable);
}

bool XRBaseInteractor::IsHovering(const XRBaseInteractable& interactable) const {
    return Contains(_hovered, interactable);
}

std::vector<XRBaseInteractable*> XRBaseInteractor::interactablesSelected() const {
    return Live(_selected);
}

std::vector<XRBaseInteractable*> XRBaseInteractor::interactablesHovered() const {
    return Live(_hovered);
}

XRBaseInteractable* XRBaseInteractor::firstInteractableSelected() const {
    for (const auto& h : _selected) {
        if (XRBaseInteractable* i = h.Get()) return i;
    }
    return nullptr;
}

Transform& XRBaseInteractor::GetAttachTransform() const {
    if (Transform* attach = attachTransform.Get()) return *attach;
    return transform();
}

void XRBaseInteractor::GetValidTargets(std::vector<XRBaseInteractable*>& targets) {
    targets.clear();
}

bool XRBaseInteractor::isSelectActive() const {
    if (!selectFromInput) return false;
    const Input* input = scene().GetSystem<Input>();
    return input && input->GetButton(hand, selectButton);
}

bool XRBaseInteractor::selectReleasedThisFrame() const {
    if (!selectFromInput) return false;
    const Input* input = scene().GetSystem<Input>();
    return input && input->GetButtonUp(hand, selectButton);
}

void XRBaseInteractor::LateUpdate() {
    TrackAttachVelocity();
}

void XRBaseInteractor::TrackAttachVelocity() {
    if (const TrackedPoseDriver* driver = _driver.Get()) {
        // A jump moves the attach point without real motion, so a sample from before it would turn
        // the distance into a huge throwing speed.
        if (driver->jumps() != _jumpsSeen) {
            _jumpsSeen = driver->jumps();
            _samples.clear();
        }
    }
    const Transform& attach = GetAttachTransform();
    const double now = time().time;
    // When time hasn't advanced since the last sample, that sample is replaced, which keeps the
    // times strictly rising.
    if (!_samples.empty() && _samples.back().time >= now) _samples.pop_back();
    _samples.push_back({now, attach.position(), attach.rotation()});
    // The front sample is dropped as long as the one behind it is old enough to cover the window.
    // With a window of 0.1 and samples at 0.00, 0.04, 0.08, 0.12 and 0.16, the first goes and 0.04
    // becomes the front, a span of 0.12. Two samples are left even when a single frame outlasts
    // the window.
    while (_samples.size() > 2 && now - _samples[1].time >= velocityWindowSeconds) {
        _samples.pop_front();
    }
    const Sample& first = _samples.front();
    const Sample& last = _samples.back();
    const auto span = static_cast<float>(last.time - first.time);
    // A lone sample has no span to divide by, so the attach point counts as resting, as in the
    // first frame after a jump.
    if (span <= 1e-6f) {
        _velocity = glm::vec3(0.0f);
        _angularVelocity = glm::vec3(0.0f);
        return;
    }
    _velocity = (last.position - first.position) / span;
    // Multiplying by the inverse on the right gives the turn in world axes: delta times the first
    // rotation is the last one.
    glm::quat delta = last.rotation * glm::inverse(first.rotation);
    // A quaternion and its negation are the same rotation; a w of 0 or more picks the shorter way
    // round, at most half a turn.
    if (delta.w < 0.0f) delta = -delta;
    // Rounding can push w slightly past 1, where acos would return NaN. A quarter turn has w of
    // about 0.707 and an angle of about 1.571, which over 0.1 seconds makes 15.7 radians per
    // second.
    const float angle = 2.0f * std::acos(std::clamp(delta.w, -1.0f, 1.0f));
    const glm::vec3 axis(delta.x, delta.y, delta.z);
    const float length = glm::length(axis);
    _angularVelocity = length > 1e-6f ? axis / length * (angle / span) : glm::vec3(0.0f);
}

void XRBaseInteractor::OnHoverEntering(const InteractionEventArgs& args) {
    Remove(_hovered, args.interactableObject);
    _hovered.emplace_back(args.interactableObject);
}

void XRBaseInteractor::OnHoverEntered(const InteractionEventArgs& args) {
    hoverEntered.Fire(args);
}

void XRBaseInteractor::OnHoverExiting(const InteractionEventArgs& args) {
    Remove(_hovered, args.interactableObject);
}

void XRBaseInteractor::OnHoverExited(const InteractionEventArgs& args) {
    hoverExited.Fire(args);
}

void XRBaseInteractor::OnSelectEntering(const InteractionEventArgs& args) {
    Remove(_selected, args.interactableObject);
    _selected.emplace_back(args.interactableObject);
    // Fired with the selection already listed, so a handler can ask this interactor what it is
    // about to hold.
    selectEntering.Fire(args);
}

void XRBaseInteractor::OnSelectEntered(const InteractionEventArgs& args) {
    selectEntered.Fire(args);
}

void XRBaseInteractor::OnSelectExiting(const InteractionEventArgs& args) {
    Remove(_selected, args.interactableObject);
}

void XRBaseInteractor::OnSelectExited(const InteractionEventArgs& args) {
    selectExited.Fire(args);
}

XRInteractionManager* XRBaseInteractor::interactionManager() const {
    return _manager.Get();
}

}  // namespace tessellon
