#pragma once

#include <cstdint>

#include "common/brick.h"

namespace tessellon {

class AvatarRegistry;
class GameObject;
class RoomConnection;
struct RPCMessage;

// The swap between a brick's two forms. A held brick that snapped becomes a placed brick
// (SwapToFakeBrick): the other players get a "create" room message, the backend stores the
// record, this client makes the placed brick (which takes the held brick's place in the brick
// store and keeps its texture offset) and the held brick is removed through the room service.
// A placed brick a player takes becomes a held brick again (SwapToRealBrick): removed from the
// stored room, made as a networked object from its held template at the same pose, with the
// same colour and uuid; the uuid makes every client remove its placed copy.
//
// During the tutorial nothing is sent, stored or removed from the stored room. The room connection
// for sends is the first active one in the scene. Main thread only.
class BrickSwapper {
public:
    BrickSwapper() = delete;

    // Null, with nothing done, for an object that is not networked, or when the head client
    // has no avatar (logged).
    static GameObject* SwapToFakeBrick(GameObject& brick, std::int32_t headClientId,
                                       AvatarRegistry* avatars);
    // Null, with nothing done, for a networked object, one without a brick behaviour, or when
    // there is no connected room to make the held brick in (logged).
    static GameObject* SwapToRealBrick(GameObject& brick);

    static void CreateBrickOverRPC(const Brick& brick, RoomConnection& connection);
    // Builds and sends a "destroy" message; nothing in the game calls it.
    static void DestroyBrickOverRPC(const Brick& brick, RoomConnection& connection);
    static void SendMessageOverRPC(const RPCMessage& message, RoomConnection& connection);

    // The brick record of a brick object as it stands (world pose, colour, type, uuid).
    static Brick RecordOf(GameObject& brick, std::int32_t headClientId);
};

}  // namespace tessellon
