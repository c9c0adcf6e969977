#include "session/room_ownership_menu_rules.h"

#include "platform/engine/game_object.h"
#include "shared_state/room_ownership_sync.h"

namespace tessellon {

void RoomOwnershipMenuRules::Awake() {
    if (!rules) rules = GetComponent<RoomOwnershipSync>();
}

bool RoomOwnershipMenuRules::IsRoomOwner() const {
    return rules && rules->IsRoomOwner();
}

// A player whose short id is not known (empty) is nobody's owner, also while the room's owner
// is not known yet (which the rules keep as an empty id too).
bool RoomOwnershipMenuRules::IsRoomOwner(const std::string& shortId) const {
    return rules && !shortId.empty() && rules->IsRoomOwner(shortId);
}

bool RoomOwnershipMenuRules::Locked() const {
    return rules && rules->Locked();
}

bool RoomOwnershipMenuRules::LowGravity() const {
    return rules && rules->LowGravity();
}

bool RoomOwnershipMenuRules::BlockedFromMovingThroughBricks() const {
    return rules && rules->BlockedFromMovingThroughBricks();
}

void RoomOwnershipMenuRules::SetLocked(bool locked) {
    if (rules) rules->SetLocked(locked);
}

void RoomOwnershipMenuRules::SetGravity(bool lowGravity) {
    if (rules) rules->SetGravity(lowGravity);
}

void RoomOwnershipMenuRules::SetBlockedFromMovingThroughBricks(bool blocked) {
    if (rules) rules->SetBlockedFromMovingThroughBricks(blocked);
}

}  // namespace tessellon
