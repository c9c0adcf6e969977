#pragma once

#include <vector>

#include "platform/engine/object.h"
#include "platform/room/model_component.h"

namespace tessellon {

class GameObject;
class HandAnimator;

// Drives a hand's animation from its shared gesture model, on every client, the owner's
// included: the pose id sets "Pose", flex "Flex", point the weight of "Point Layer", thumbs-up
// the weight of "Thumb Layer", pinch "Pinch".
//
// A model bound before the animator was found (the room binds models before components start)
// is shown as soon as the animator is found, not only at its next change, so a remote hand that
// does not move still shows its owner's pose.
class ChangeHandGesture final : public ModelComponent {
public:
    Handle<GameObject> handAnimatorObject;  // template field

    ModelSchema Schema() const override;

    void SetHandPoseId(int value);
    void SetFlex(float value);
    void SetPoint(float value);
    void SetThumbsUp(float value);
    void SetPinch(float value);

    HandAnimator* animator() const;

    void Start() override;

protected:
    void OnModelReplaced(RoomModel* previous, RoomModel* current) override;

private:
    void ApplyPose();
    void ApplyFlex();
    void ApplyPoint();
    void ApplyThumbsUp();
    void ApplyPinch();
    void ApplyAll();

    Handle<HandAnimator> _animator;
    int _pointLayerIndex = -1;
    int _thumbLayerIndex = -1;
    int _flexKey = 0;
    int _poseKey = 0;
    std::vector<int> _tokens;
};

}  // namespace tessellon
