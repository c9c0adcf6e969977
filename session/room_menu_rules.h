#pragma once

#include <string>

namespace tessellon {

// What the room menu and the player list need of the room rules component
// (RoomOwnershipSync), which implements it; found through the scene object tagged
// "RoomOwnershipSync".
class RoomMenuRules {
public:
    virtual ~RoomMenuRules() = default;
    virtual bool IsRoomOwner() const = 0;
    virtual bool IsRoomOwner(const std::string& shortId) const = 0;
    virtual bool Locked() const = 0;
    virtual bool LowGravity() const = 0;
    virtual bool BlockedFromMovingThroughBricks() const = 0;
    virtual void SetLocked(bool locked) = 0;
    // Owner only; the rules log and refuse anyone else.
    virtual void SetGravity(bool lowGravity) = 0;
    virtual void SetBlockedFromMovingThroughBricks(bool blocked) = 0;

    // The rules of the scene (the component tagged "RoomOwnershipSync"), or null.
    static RoomMenuRules* Find();
};

}  // namespace tessellon
