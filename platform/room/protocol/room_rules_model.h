#pragma once

#include <cstdint>

namespace tessellon {

// The room rules' scene model, as the room service guards it: while the service knows a room's
// owner (by the owner ticket), only the owner may unlock the room or change the other rules,
// and a locked room relays room messages from its owner only. Anyone may lock it. The game's
// room rules (RoomOwnershipModel) use these ids.
struct RoomRulesModel {
    static constexpr std::uint32_t SceneModelId = 1;
    static constexpr std::uint16_t Locked = 2;
    static constexpr std::uint16_t LowGravity = 3;
    static constexpr std::uint16_t BlockedFromMovingThroughBricks = 4;
};

}  // namespace tessellon
