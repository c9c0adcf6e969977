#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class NetworkedTransform;
class Rigidbody;
class XRBaseInteractor;
class XRGrabInteractable;

// Makes the hand drop a held brick that another player has taken over: while a hand holds it
// and this client no longer owns its pose, the brick's interaction layers go to nothing (the
// hand lets go), its body stops, and two seconds later it can be taken again. Does nothing on
// an object without a grab interactable or a networked transform.
class XRDropWhenNotOwned final : public Component {
public:
    static constexpr double RegrabDelaySeconds = 2.0;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    bool held() const { return _held; }

private:
    Sequence AllowAgainLater();

    Handle<XRGrabInteractable> _grab;
    Handle<NetworkedTransform> _pose;
    Handle<XRBaseInteractor> _interactor;
    bool _held = false;
    int _enterToken = 0;
    int _exitToken = 0;
};

}  // namespace tessellon
