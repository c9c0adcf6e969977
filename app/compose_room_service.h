#pragma once

#include <memory>

#include "backend/backend_client_settings.h"
#include "platform/engine/object.h"
#include "platform/room/client/room_client.h"

namespace tessellon {

class Component;
class DownloadBricksOnLoad;
class PlacedBrickWorld;
class RoomConnection;
class Scene;
class Transform;

// What the room-service object is made with.
struct RoomServiceOptions {
    RoomServiceAddress address;
    BackendHosts hosts;  // the room download's
    // The placed-brick world the download creates bricks in.
    std::shared_ptr<PlacedBrickWorld> world;
    // Switched off while a room downloads (may be empty).
    Handle<Component> chunkedRenderer;
    // The rig whose poses the local avatar follows (may be empty).
    Handle<Transform> rigHead, rigLeftHand, rigRightHand;
};

struct RoomServiceParts {
    RoomConnection* connection = nullptr;
    DownloadBricksOnLoad* download = nullptr;
};

// The avatar template every client's avatar is made from.
inline constexpr const char* AvatarTemplate = "Avatar";
void AddAvatarTemplate(Scene& scene);

// The room-service object (tagged "RoomService"): the room connection and the room download.
RoomServiceParts ComposeRoomService(Scene& scene, const RoomServiceOptions& options);

}  // namespace tessellon
