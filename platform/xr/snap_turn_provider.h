#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/input/input.h"

namespace tessellon {

class XRRig;

// Snap turning: pushing the hand's thumbstick left or right past the dead zone turns the rig
// about the camera by turnAmount degrees at once (right is positive), and again every
// debounceTime seconds while the stick stays pushed; letting the stick back to the centre
// allows the next push to turn at once. With enableTurnAround, pulling the stick back turns
// by 180 degrees. Each turn fires `turned` with its angle.
class SnapTurnProvider final : public Component {
public:
    Handle<XRRig> rig;
    Hand hand = Hand::Right;
    float turnAmount = 45.0f;
    // The least time between two turns, seconds.
    float debounceTime = 0.5f;
    float deadZone = 0.75f;
    bool enableTurnLeftRight = true;
    bool enableTurnAround = false;

    Event<float> turned;
    int turnCount() const { return _turnCount; }

    void Update() override;

private:
    int _turnCount = 0;
    double _lastTurn = -1e9;
    bool _centred = true;
};

}  // namespace tessellon
