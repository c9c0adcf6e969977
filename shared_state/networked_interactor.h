#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"

namespace tessellon {

class XRBaseInteractable;
class XRBaseInteractor;

// On each hand interactor: whatever the hand grabs that has a networked transform, this client
// asks to own. When ownership is not granted at once the object is let go (its interaction
// layers go to nothing) and can be taken again half a second later.
class NetworkedInteractor final : public Component {
public:
    static constexpr double RetryDelaySeconds = 0.5;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Grabbed(XRBaseInteractable& interactable);
    Sequence AllowAgainLater(Handle<XRBaseInteractable> interactable);

    Handle<XRBaseInteractor> _interactor;
    int _token = 0;
};

}  // namespace tessellon
