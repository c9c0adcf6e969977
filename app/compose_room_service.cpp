/*
 * Puts the room connection and the room download on one tagged object and copies the caller's
 * options into their fields. The connection knows the avatar template only by name, so
 * AddAvatarTemplate must have registered it before an avatar is made.
 */
#include "app/compose_room_service.h"

#include "app/compose_avatars.h"
#include "app/scene_building.h"
#include "backend/download_bricks_on_load.h"
#include "platform/room/room_connection.h"

namespace tessellon {

void AddAvatarTemplate(Scene& scene) {
    scene.resources().AddTemplate(AvatarTemplate, BuildAvatar);
}

RoomServiceParts ComposeRoomService(Scene& scene, const RoomServiceOptions& options) {
    GameObject* object = Make(scene, "RoomService");
    object->SetTag("RoomService");
    RoomServiceParts parts;
    parts.connection = object->AddComponent<RoomConnection>();
    parts.connection->serviceAddress = options.address;
    parts.connection->avatarTemplate = AvatarTemplate;
    parts.connection->rigHead = options.rigHead;
    parts.connection->rigLeftHand = options.rigLeftHand;
    parts.connection->rigRightHand = options.rigRightHand;
    parts.download = object->AddComponent<DownloadBricksOnLoad>();
    parts.download->hosts = options.hosts;
    parts.download->world = options.world;
    // May still be empty here; ComposeRendering fills this same field when it is given the
    // download.
    parts.download->chunkedRenderer = options.chunkedRenderer;
    return parts;
}

}  // namespace tessellon
