#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class GameObject;
class XRGrabInteractable;

// On every held brick: while a hand holds it, its connector volumes sit on the held-connector
// layer, and back on the connector layer when it is let go.
class UpdateConnectorLayerWhenHeld final : public Component {
public:
    Handle<GameObject> maleConnectorParent;
    Handle<GameObject> femaleConnectorParent;
    // The children of the male group, then of the female group; filled from the two groups
    // when empty.
    std::vector<Handle<GameObject>> connectors;

    void Awake() override;
    void OnDestroy() override;

private:
    void MoveTo(int layer);

    Handle<XRGrabInteractable> _grab;
    int _enteredToken = 0;
    int _exitedToken = 0;
};

}  // namespace tessellon
