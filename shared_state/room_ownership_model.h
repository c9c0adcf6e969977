#pragma once

#include <cstdint>

#include "platform/room/client/room_model.h"
#include "platform/room/protocol/room_rules_model.h"

namespace tessellon {

// The room rules, one shared model per room (a scene model). Property ids are the wire's (the
// room service guards them, room_rules_model.h); id 1 is not used. All reliable booleans, all
// false on a new model.
struct RoomOwnershipModel {
    // The scene model id the composition gives the room rules.
    static constexpr std::int64_t SceneModelId = RoomRulesModel::SceneModelId;

    static constexpr std::uint16_t locked = RoomRulesModel::Locked;
    static constexpr std::uint16_t lowGravity = RoomRulesModel::LowGravity;
    static constexpr std::uint16_t blockedFromMovingThroughBricks =
        RoomRulesModel::BlockedFromMovingThroughBricks;

    static ModelSchema Schema() {
        return {{locked, PropertyType::Bool, true},
                {lowGravity, PropertyType::Bool, true},
                {blockedFromMovingThroughBricks, PropertyType::Bool, true}};
    }
};

}  // namespace tessellon
