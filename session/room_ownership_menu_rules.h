#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "session/room_menu_rules.h"

namespace tessellon {

class RoomOwnershipSync;

// The room rules as the room menu and the player list read and change them: on the object
// tagged "RoomOwnershipSync", passing every question and change to the room rules component
// there (the rules themselves refuse a change that is not the player's to make). Without the
// rules component (gone with the scene) nobody owns the room, every rule reads off and changes
// are dropped.
class RoomOwnershipMenuRules final : public Component, public RoomMenuRules {
public:
    // The rules; the ones on the same object when unset.
    Handle<RoomOwnershipSync> rules;

    void Awake() override;

    bool IsRoomOwner() const override;
    bool IsRoomOwner(const std::string& shortId) const override;
    bool Locked() const override;
    bool LowGravity() const override;
    bool BlockedFromMovingThroughBricks() const override;
    void SetLocked(bool locked) override;
    void SetGravity(bool lowGravity) override;
    void SetBlockedFromMovingThroughBricks(bool blocked) override;
};

}  // namespace tessellon
