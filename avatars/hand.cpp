/*
 * Works out the local hand's gesture each frame from controller touches, grip and grabbing, and
 * writes it to the ChangeHandGesture beside it. Start decides whether the hand is local, and
 * Update leaves other hands alone. SetPointLock, called from outside, blends the hand towards a
 * forced pointing pose.
 */
#include "avatars/hand.h"

#include <algorithm>

#include "avatars/change_hand_gesture.h"
#include "avatars/hand_reference.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/room/avatar.h"
#include "platform/room/room_connection.h"
#include "platform/xr/xr_direct_interactor.h"

namespace tessellon::avatars {
namespace {

RoomConnection* FindRoomConnection(Scene& scene) {
    GameObject* service = scene.FindWithTag("RoomService");
    return service ? service->GetComponent<RoomConnection>() : nullptr;
}

}  // namespace

void Hand::Start() {
    const Avatar* own = gameObject().GetComponentInParent<Avatar>();
    RoomConnection* room = FindRoomConnection(scene());
    // The null test on own matters: a hand outside an avatar would otherwise match a null local
    // avatar.
    _isLocalHand = own != nullptr && room != nullptr && room->avatarRegistry().localAvatar() == own;
    if (_isLocalHand) {
        GameObject* found = scene().Find(HandReference::ObjectName);
        auto* reference = found ? found->GetComponent<HandReference>() : nullptr;
        GameObject* hand = nullptr;
        if (reference) hand = (leftHand ? reference->leftHand : reference->rightHand).Get();
        if (hand) _mGrabber = hand->GetComponentInChildren<XRDirectInteractor>(true);
    }
    _changeHandGesture = GetComponent<ChangeHandGesture>();
}

bool Hand::Grabbing() const {
    return _mGrabber && _mGrabber->hasSelection();
}

void Hand::Update() {
    if (!_isLocalHand) return;
    const Input* input = scene().GetSystem<Input>();
    // A finger that is not near its button counts as lifted, and so does a missing input system.
    _mIsPointing = !(input && input->GetButton(mController, ControllerButton::IndexNearTouch));
    _mIsGivingThumbsUp =
        !(input && input->GetButton(mController, ControllerButton::ThumbNearTouch));
    // Scaling by frame time makes a full change take 1 / BlendSpeed seconds at any frame rate.
    const float step = time().deltaTime * BlendSpeed;
    _mPointBlend = std::clamp(_mPointBlend + (_mIsPointing ? step : -step), 0.0f, 1.0f);
    _mThumbsUpBlend = std::clamp(_mThumbsUpBlend + (_mIsGivingThumbsUp ? step : -step), 0.0f, 1.0f);

    ChangeHandGesture* gesture = _changeHandGesture.Get();
    if (gesture == nullptr) return;
    const bool grabbing = Grabbing();
    gesture->SetHandPoseId(0);
    // f rises from 0 to 1 after locking and falls back after release. Halfway through, a grip of
    // 0.4 gives a flex of 0.7.
    const float t = static_cast<float>((time().time - _mPointLockBegin) / PointLockSeconds);
    const float f = math::Clamp01(_mPointLock ? t : 1.0f - t);
    const float grip = grabbing ? 1.0f : (input ? input->Controller(mController).grip : 0.0f);
    gesture->SetFlex(math::Lerp(grip, 1.0f, f));
    gesture->SetPoint(grabbing ? math::Lerp(0.0f, 0.0f, f) : math::Lerp(_mPointBlend, 1.0f, f));
    gesture->SetThumbsUp(math::Lerp(grabbing ? 0.0f : _mThumbsUpBlend, 0.0f, f));
}

// Counts overlapping locks: two entries and two exits give 1, 2, 1, 0, and the blend restarts only
// at the first and last. Counting must come before the early return, or the second entry would be
// lost.
void Hand::SetPointLock(bool lock) {
    _pointLockCounter += lock ? 1 : -1;
    if (lock == _mPointLock) return;
    _mPointLock = _pointLockCounter != 0;
    if ((lock && _pointLockCounter == 1) || (!lock && _pointLockCounter == 0)) {
        _mPointLockBegin = time().time;
    }
}

}  // namespace tessellon::avatars
