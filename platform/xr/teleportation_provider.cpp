/*
 * Carries out the pending teleport on the next Update: moves the rig so the player's foot point
 * lands on the destination, optionally turns it, then announces the request.
 */
#include "platform/xr/teleportation_provider.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/xr/xr_rig.h"

namespace tessellon {

void TeleportationProvider::Update() {
    if (!_pending) return;
    const TeleportRequest request = *_pending;
    // Cleared first, so a request is dropped when the rig is gone rather than kept for later.
    _pending.reset();
    XRRig* target = rig.Get();
    if (!target) return;
    Transform& origin = target->origin();
    const glm::vec3 camera = target->cameraPosition();
    // The camera's foot point on the origin's floor goes to the destination.
    const glm::vec3 up = origin.up();
    // With the origin at 0 and the camera at (1, 1.7, 2), the foot is (1, 0, 2); a destination of
    // (5, 0, 5) moves the rig by (4, 0, 3).
    const glm::vec3 foot = camera - up * glm::dot(camera - origin.position(), up);
    origin.SetPosition(origin.position() + (request.destinationPosition - foot));
    if (request.matchOrientation) {
        const glm::vec3 want = request.destinationRotation * glm::vec3(0, 0, 1);
        const glm::vec3 have = target->cameraGameObject
                                   ? target->cameraGameObject->transform().forward()
                                   : origin.forward();
        // Only the heading counts, so the part along up is removed. A direction straight along up
        // leaves nothing to normalise, and the check below skips the turn.
        const glm::vec3 a = glm::normalize(want - up * glm::dot(want, up));
        const glm::vec3 b = glm::normalize(have - up * glm::dot(have, up));
        if (std::isfinite(a.x) && std::isfinite(b.x)) {
            // Positive turns are clockwise seen from above.
            const float sine = glm::dot(glm::cross(b, a), up);
            const float degrees = glm::degrees(std::atan2(sine, glm::dot(a, b)));
            target->RotateAroundCameraUsingOriginUp(degrees);
        }
    }
    teleported.Fire(request);
}

}  // namespace tessellon
