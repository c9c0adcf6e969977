/*
 * Polls the interactor every frame and resizes the collider only on transitions, using a selecting
 * flag and a countdown shared by the branches of Update.
 */
#include "avatars/adjust_hand_collider_on_pose.h"

#include "platform/engine/game_object.h"
#include "platform/physics/box_collider.h"
#include "platform/xr/xr_base_interactor.h"

namespace tessellon {

void AdjustHandColliderOnPose::Start() {
    if (!boxCollider) boxCollider = GetComponent<BoxCollider>();
    if (!interactor) interactor = GetComponent<XRBaseInteractor>();
    if (rightHand) {
        // The sign is flipped in place, so Start must run just once per component.
        _bigColliderCenter.x = -_bigColliderCenter.x;
        _smallColliderCenter.x = -_smallColliderCenter.x;
    }
}

bool AdjustHandColliderOnPose::Selecting() const {
    return interactor && interactor->hasSelection();
}

void AdjustHandColliderOnPose::Update() {
    BoxCollider* box = boxCollider.Get();
    if (!_currentlySelecting) {
        if (!Selecting()) return;
        _currentlySelecting = true;
        _framesUntilSmall = 2;
        return;
    }
    if (!Selecting()) {
        _currentlySelecting = false;
        _framesUntilSmall = -1;
        if (box) {
            box->SetSize(_bigColliderSize);
            box->SetCenter(_bigColliderCenter);
        }
        return;
    }
    // Two frames after the selection began, if it still holds.
    if (_framesUntilSmall > 0 && --_framesUntilSmall == 0 && box) {
        box->SetSize(_smallColliderSize);
        box->SetCenter(_smallColliderCenter);
    }
}

}  // namespace tessellon
