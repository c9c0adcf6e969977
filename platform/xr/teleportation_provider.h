#pragma once

#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace tessellon {

class XRRig;

struct TeleportRequest {
    // Where the player's feet go: the rig's origin is moved so that the camera stands above
    // this point at its present height over the origin.
    glm::vec3 destinationPosition{0.0f};
    // With matchOrientation the player then faces this rotation's forward (turned about the
    // camera around the origin's up axis).
    glm::quat destinationRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool matchOrientation = false;
};

// Carries out teleports in its next Update (one per frame: a newer request replaces a waiting
// one) and fires `teleported` after each.
class TeleportationProvider final : public Component {
public:
    Handle<XRRig> rig;
    Event<const TeleportRequest&> teleported;

    void QueueTeleportRequest(const TeleportRequest& request) { _pending = request; }
    bool hasPendingRequest() const { return _pending.has_value(); }

    void Update() override;

private:
    std::optional<TeleportRequest> _pending;
};

}  // namespace tessellon
