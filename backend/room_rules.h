#pragma once

#include <string>

namespace tessellon {

// What the backend client and the room download need of the room rules component
// (RoomOwnershipSync), which implements it: the rules themselves build on the backend client,
// so the backend reaches them through this interface.
class RoomRules {
public:
    virtual ~RoomRules() = default;
    // Locks or unlocks the room for everyone (locking is open to every player).
    virtual void SetLocked(bool locked) = 0;
    // The room owner's short id, written when a room download ends.
    virtual void SetOwnerIdPrefix(const std::string& prefix) = 0;
};

}  // namespace tessellon
