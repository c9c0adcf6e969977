#pragma once

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class BoxCollider;
class XRBaseInteractor;

// Fits a hand interactor's box collider to the hand's pose: the big box of an open hand while it
// selects nothing, the small one of a closed hand two frames after it starts selecting (if it
// still does), back to the big one as soon as it lets go. The right hand's boxes are the left's
// mirror image (x of the centres negated when the component starts).
class AdjustHandColliderOnPose final : public Component {
public:
    // Both taken from the component's own object when it starts, unless set.
    Handle<BoxCollider> boxCollider;
    Handle<XRBaseInteractor> interactor;
    bool rightHand = false;

    glm::vec3 _bigColliderSize{0.04806168f, 0.08217081f, 0.09331939f};
    glm::vec3 _bigColliderCenter{-0.02530337f, -0.04031213f, 0.03217915f};
    glm::vec3 _smallColliderSize{0.08199464f, 0.06780242f, 0.09213501f};
    glm::vec3 _smallColliderCenter{-0.02594286f, -0.02749649f, -0.04767084f};

    bool currentlySelecting() const { return _currentlySelecting; }

    void Start() override;
    void Update() override;

private:
    bool Selecting() const;

    bool _currentlySelecting = false;
    // Frames left before the small box, once selecting began.
    int _framesUntilSmall = -1;
};

}  // namespace tessellon
