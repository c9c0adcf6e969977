#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/sequence.h"
#include "platform/xr/interaction_layers.h"

namespace tessellon {

class XRBaseInteractor;

// The short grab lock of a hand that has just handed its brick to the other hand: for 0.4 s
// its grab interacts with nothing, so that the grip still held does not take something else.
class TemporarilyDisableHand final : public Component {
public:
    static constexpr float LockSeconds = 0.4f;

    // The hand's grab; the interactor on this object when empty.
    Handle<XRBaseInteractor> interactor;

    // Starts the lock; a second call while it runs neither extends nor restarts it. The layers
    // come back at its end unless something else has set them meanwhile.
    void TemporarilyDisable();
    bool locked() const { return _lock.IsRunning(); }

    void Awake() override;

private:
    Sequence Lock();

    InteractionLayerMask _previousLayerMask = InteractionLayers::Everything;
    SequenceHandle _lock;
};

}  // namespace tessellon
