#pragma once

namespace tessellon {

class AvatarRegistry;

// Finds the avatar registry on the room-service object (tagged "RoomService") the first time
// it is asked and keeps it; found again after a scene reload.
class AvatarRegistryLookup {
public:
    static constexpr const char* RoomServiceTag = "RoomService";

    // Null when the scene has no room-service object.
    static AvatarRegistry* Get();
};

}  // namespace tessellon
