/*
 * Resolves the registry through the tagged RoomConnection on each call, so no registry pointer is
 * kept here between calls.
 */
#include "backend/avatar_registry_lookup.h"

#include "common/scene_singleton.h"
#include "platform/room/room_connection.h"

namespace tessellon {

AvatarRegistry* AvatarRegistryLookup::Get() {
    RoomConnection* connection = SceneSingleton<RoomConnection>::ByTag(RoomServiceTag);
    return connection ? &connection->avatarRegistry() : nullptr;
}

}  // namespace tessellon
