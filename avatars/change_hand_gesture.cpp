/*
 * Passes hand gesture values through a shared model to an animator. The setters only write to the
 * model; the animator changes when the model's subscriptions call the Apply methods, which read
 * the value back. Start finds the animator and OnModelReplaced binds the model, and both finish by
 * applying everything, so whichever happens second brings the hand up to date.
 */
#include "avatars/change_hand_gesture.h"

#include "avatars/avatar_nickname_model.h"
#include "avatars/hand_animator.h"
#include "platform/engine/game_object.h"

namespace tessellon {
namespace {

using G = HandGestureModel;
constexpr const char* PinchParameter = "Pinch";

}  // namespace

ModelSchema ChangeHandGesture::Schema() const {
    return G::Schema();
}

void ChangeHandGesture::SetHandPoseId(int value) {
    if (RoomModel* m = model()) m->Set(G::handPoseId, std::int32_t{value});
}
void ChangeHandGesture::SetFlex(float value) {
    if (RoomModel* m = model()) m->Set(G::flex, value);
}
void ChangeHandGesture::SetPoint(float value) {
    if (RoomModel* m = model()) m->Set(G::point, value);
}
void ChangeHandGesture::SetThumbsUp(float value) {
    if (RoomModel* m = model()) m->Set(G::thumbsUp, value);
}
void ChangeHandGesture::SetPinch(float value) {
    if (RoomModel* m = model()) m->Set(G::pinch, value);
}

HandAnimator* ChangeHandGesture::animator() const {
    return _animator.Get();
}

// The layer indices and parameter keys are filled in before ApplyAll uses them. If no animator is
// found the fields keep their defaults and the Apply methods go on doing nothing.
void ChangeHandGesture::Start() {
    if (handAnimatorObject) _animator = handAnimatorObject->GetComponent<HandAnimator>();
    if (!_animator) return;
    _pointLayerIndex = _animator->GetLayerIndex("Point Layer");
    _thumbLayerIndex = _animator->GetLayerIndex("Thumb Layer");
    _flexKey = HandAnimator::StringToHash("Flex");
    _poseKey = HandAnimator::StringToHash("Pose");
    ApplyAll();
}

void ChangeHandGesture::OnModelReplaced(RoomModel* previous, RoomModel* current) {
    if (previous) {
        for (int token : _tokens) previous->Unsubscribe(token);
    }
    _tokens.clear();
    // Losing the model applies nothing, so the hand stays in its last pose.
    if (!current) return;
    ApplyAll();
    const Handle<ChangeHandGesture> self(this);
    // The handle is tested on each call, so a model that outlives this component does not call
    // into it.
    auto on = [&](std::uint16_t id, void (ChangeHandGesture::*apply)()) {
        _tokens.push_back(current->Subscribe(id, [self, apply](RoomModel&, const PropertyValue&) {
            if (self) (self.Get()->*apply)();
        }));
    };
    on(G::handPoseId, &ChangeHandGesture::ApplyPose);
    on(G::flex, &ChangeHandGesture::ApplyFlex);
    on(G::point, &ChangeHandGesture::ApplyPoint);
    on(G::thumbsUp, &ChangeHandGesture::ApplyThumbsUp);
    on(G::pinch, &ChangeHandGesture::ApplyPinch);
}

void ChangeHandGesture::ApplyAll() {
    ApplyPose();
    ApplyFlex();
    ApplyPoint();
    ApplyThumbsUp();
    ApplyPinch();
}

// This and the other Apply methods need both the animator and the model, and return quietly while
// either is missing. That is what lets Start and OnModelReplaced run in either order.
void ChangeHandGesture::ApplyPose() {
    if (_animator && model()) _animator->SetInteger(_poseKey, model()->GetInt(G::handPoseId));
}
void ChangeHandGesture::ApplyFlex() {
    if (_animator && model()) _animator->SetFloat(_flexKey, model()->GetFloat(G::flex));
}
void ChangeHandGesture::ApplyPoint() {
    if (_animator && model())
        _animator->SetLayerWeight(_pointLayerIndex, model()->GetFloat(G::point));
}
void ChangeHandGesture::ApplyThumbsUp() {
    if (_animator && model())
        _animator->SetLayerWeight(_thumbLayerIndex, model()->GetFloat(G::thumbsUp));
}
void ChangeHandGesture::ApplyPinch() {
    if (_animator && model()) _animator->SetFloat(PinchParameter, model()->GetFloat(G::pinch));
}

}  // namespace tessellon
