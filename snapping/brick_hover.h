#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class BrickAttach;
class GameObject;
class XRBaseInteractor;
struct InteractionEventArgs;

// The highlight of one hand (on its direct interactor): of the objects the hand hovers (what
// the toolkit's hand hovers, and what its quick interactor touches), the nearest within reach
// shows this hand's hover colour, and a brick the hand selects is marked held. While the hand
// holds something nothing is highlighted.
class BrickHover final : public Component {
public:
    static constexpr float MaxDistance = 0.65f;

    // Physics layers whose objects may be highlighted.
    std::uint32_t interactionLayerMask = 0xFFFFFFFFu;
    bool left = false;

    // The highlighted object; none while the hand holds something.
    GameObject* HoveredBrick() const;
    bool holdingSomething() const { return _holdingSomething; }
    // The objects the hand hovers, in the order they came.
    std::vector<GameObject*> hoveredObjects() const;

    // Also what the hand's quick interactor reports as it touches and leaves an object.
    void HoverEntered(GameObject& object);
    void HoverExited(GameObject* object);
    void SelectEntered(GameObject& object);
    void SelectExited(GameObject& object);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void ClearHighlight();

    std::vector<Handle<GameObject>> _hoveredObjects;
    Handle<GameObject> _hovered;
    Handle<BrickAttach> _hoveredAttach;
    bool _holdingSomething = false;
    Handle<XRBaseInteractor> _interactor;
    int _tokens[4] = {0, 0, 0, 0};
};

}  // namespace tessellon
