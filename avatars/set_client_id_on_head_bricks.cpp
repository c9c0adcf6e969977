/*
 * Copies the owner id of the enclosing networked object onto the bricks below this object, once,
 * at start.
 */
#include "avatars/set_client_id_on_head_bricks.h"

#include "platform/engine/game_object.h"
#include "platform/room/networked_object.h"
#include "platform/room/room_connection.h"
#include "snapping/brick_attach.h"

namespace tessellon {

void SetClientIdOnHeadBricks::Start() {
    const auto* networked = gameObject().GetComponentInParent<NetworkedObject>();
    // Without a networked parent there is no owner, and the bricks keep the id they had.
    if (networked == nullptr) return;
    const std::int32_t owner = networked->OwnerId();
    for (BrickAttach* brick : gameObject().GetComponentsInChildren<BrickAttach>(true)) {
        brick->headClientId = owner;
    }
}

}  // namespace tessellon
