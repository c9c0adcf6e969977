#pragma once

#include <cstdint>

#include "platform/room/client/room_model.h"

namespace tessellon {

// The room rules, one shared model per room (a scene model). Property ids are the wire's; id 1
// is not used. All reliable booleans, all false on a new model.
struct RoomOwnershipModel {
    // The scene model id the composition gives the room rules.
    static constexpr std::int64_t SceneModelId = 1;

    static constexpr std::uint16_t locked = 2;
    static constexpr std::uint16_t lowGravity = 3;
    static constexpr std::uint16_t blockedFromMovingThroughBricks = 4;

    static ModelSchema Schema() {
        return {{locked, PropertyType::Bool, true},
                {lowGravity, PropertyType::Bool, true},
                {blockedFromMovingThroughBricks, PropertyType::Bool, true}};
    }
};

}  // namespace tessellon
