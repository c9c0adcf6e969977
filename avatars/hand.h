#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/input/input.h"

namespace tessellon {

class ChangeHandGesture;
class GameObject;
class XRDirectInteractor;

namespace avatars {

// The local pose driver of an avatar hand (`Hand`; in its own namespace beside the input's
// hand enumeration): on the local player's avatar it samples the controller every frame (grip,
// and whether the index finger and the thumb rest on it) and writes the gesture into the hand's
// shared model through ChangeHandGesture. A grab closes the hand with index and thumb down; a
// point-forcing zone (SetPointLock) blends the hand into pointing over 0.1 s. On other avatars
// it does nothing.
class Hand final : public Component {
public:
    static constexpr float BlendSpeed = 20.0f;       // per second
    static constexpr float PointLockSeconds = 0.1f;  // the forced pose fades in and out

    tessellon::Hand mController = tessellon::Hand::Left;
    bool leftHand = true;

    // Entering (true) or leaving (false) a point-forcing zone.
    void SetPointLock(bool lock);

    bool isLocalHand() const { return _isLocalHand; }
    bool pointLock() const { return _mPointLock; }
    int pointLockCounter() const { return _pointLockCounter; }
    float pointBlend() const { return _mPointBlend; }
    float thumbsUpBlend() const { return _mThumbsUpBlend; }

    void Start() override;
    void Update() override;

private:
    bool Grabbing() const;

    bool _isLocalHand = false;
    // The local hand's direct interactor (the toolkit's grabbing hand).
    Handle<XRDirectInteractor> _mGrabber;
    Handle<ChangeHandGesture> _changeHandGesture;
    bool _mIsPointing = false;
    bool _mIsGivingThumbsUp = false;
    float _mPointBlend = 0.0f;
    float _mThumbsUpBlend = 0.0f;
    bool _mPointLock = false;
    int _pointLockCounter = 0;
    // Long before start-up, so that no forced pose is fading when the game begins.
    double _mPointLockBegin = -1e9;
};

}  // namespace avatars

}  // namespace tessellon
