#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/input/input.h"
#include "platform/xr/interaction_events.h"
#include "platform/xr/interaction_layers.h"

namespace tessellon {

class Transform;
class TrackedPoseDriver;
class XRBaseInteractable;
class XRInteractionManager;

// Something that hovers over and selects interactables: a hand (XRDirectInteractor) or a
// pointer (XRRayInteractor). Registered with the scene's interaction manager while enabled;
// disabling it ends its hovers and selections (canceled).
//
// Selection from input (selectFromInput): while the hand's select button (the grip by default)
// is held and the interactor holds nothing, the manager selects the nearest valid target that
// no other interactor holds; the selection ends on the frame the button is released. A
// selection the manager was told to make (SelectEnter) ends the same way, or when the manager
// is told so; a button that was never pressed does not end it.
//
// The attach point is where a grabbed object is held; it is this object's transform unless
// attachTransform names another (usually a child, which hand components may move). Its world
// velocity over the last `velocityWindowSeconds` is what a thrown object takes; a jump of the
// tracked node it hangs from (a pose set outright) starts the measurement afresh.
class XRBaseInteractor : public Component {
public:
    Handle<Transform> attachTransform;
    bool allowHover = true;
    bool allowSelect = true;
    bool selectFromInput = true;
    Hand hand = Hand::Right;
    ControllerButton selectButton = ControllerButton::Grip;
    float velocityWindowSeconds = 0.1f;

    InteractionEvent hoverEntered;
    InteractionEvent hoverExited;
    InteractionEvent selectEntered;
    InteractionEvent selectExited;
    // Before the interactable takes hold (a grab puts the object on the attach point then): a
    // hand component that moves the attach point for this selection does it here.
    InteractionEvent selectEntering;

    InteractionLayerMask interactionLayers() const { return _interactionLayers; }
    // A mask that no longer shares a layer with what this holds or hovers ends that at once.
    void SetInteractionLayers(InteractionLayerMask mask);

    bool hasSelection() const;
    bool hasHover() const;
    bool IsSelecting(const XRBaseInteractable& interactable) const;
    bool IsHovering(const XRBaseInteractable& interactable) const;
    // Live interactables only.
    std::vector<XRBaseInteractable*> interactablesSelected() const;
    std::vector<XRBaseInteractable*> interactablesHovered() const;
    XRBaseInteractable* firstInteractableSelected() const;

    Transform& GetAttachTransform() const;
    glm::vec3 attachVelocity() const { return _velocity; }
    // Radians per second about the world axes.
    glm::vec3 attachAngularVelocity() const { return _angularVelocity; }

    // The interactables this interactor could hover or select now, best first. Empty for the
    // base.
    virtual void GetValidTargets(std::vector<XRBaseInteractable*>& targets);

    // The select button is held (always false without selectFromInput or an input system).
    bool isSelectActive() const;
    // The select button was released this frame.
    bool selectReleasedThisFrame() const;

    XRInteractionManager* interactionManager() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

protected:
    friend class XRInteractionManager;

    virtual void OnHoverEntering(const InteractionEventArgs& args);
    virtual void OnHoverEntered(const InteractionEventArgs& args);
    virtual void OnHoverExiting(const InteractionEventArgs& args);
    virtual void OnHoverExited(const InteractionEventArgs& args);
    virtual void OnSelectEntering(const InteractionEventArgs& args);
    virtual void OnSelectEntered(const InteractionEventArgs& args);
    virtual void OnSelectExiting(const InteractionEventArgs& args);
    virtual void OnSelectExited(const InteractionEventArgs& args);

private:
    struct Sample {
        double time;
        glm::vec3 position;
        glm::quat rotation;
    };
    void TrackAttachVelocity();

    InteractionLayerMask _interactionLayers = InteractionLayers::Everything;
    std::vector<Handle<XRBaseInteractable>> _hovered;
    std::vector<Handle<XRBaseInteractable>> _selected;
    Handle<XRInteractionManager> _manager;
    Handle<TrackedPoseDriver> _driver;
    unsigned _jumpsSeen = 0;
    std::deque<Sample> _samples;
    glm::vec3 _velocity{0.0f};
    glm::vec3 _angularVelocity{0.0f};
};

}  // namespace tessellon
