#pragma once

#include <cstdint>
#include <map>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/room/avatar.h"

namespace tessellon {

// The avatars of the room by client id, kept by the room connection: the local avatar is made
// when the connection joins, the others arrive with their clients and go when they leave.
class AvatarRegistry {
public:
    // Null when that client has no avatar here.
    Avatar* GetAvatar(std::int32_t clientId) const;
    Avatar* localAvatar() const { return _local.Get(); }
    const std::map<std::int32_t, Handle<Avatar>>& avatars() const { return _avatars; }

    Event<Avatar&> avatarCreated;
    Event<Avatar&> avatarDestroyed;

private:
    friend class RoomConnection;

    void Add(Avatar& avatar);
    void Remove(std::int32_t clientId);
    void Clear();

    std::map<std::int32_t, Handle<Avatar>> _avatars;
    Handle<Avatar> _local;
};

}  // namespace tessellon
