#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "services/backend/storage/storage_types.h"

namespace tessellon::testing {

// One brick of a small room to export, as the bricks table holds it.
inline BrickValues PlacedBrick(std::string uuid, std::string type, std::int32_t color,
                               glm::vec3 position, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    BrickValues b;
    b.uuid = std::move(uuid);
    b.type = std::move(type);
    b.color = color;
    b.posX = position.x;
    b.posY = position.y;
    b.posZ = position.z;
    b.rotX = rotation.x;
    b.rotY = rotation.y;
    b.rotZ = rotation.z;
    b.rotW = rotation.w;
    return b;
}

}  // namespace tessellon::testing
