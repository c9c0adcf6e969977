#pragma once

#include <cstdint>

#include "platform/room/client/room_model.h"

namespace tessellon {

// The shared model of a held brick: which placed brick it stands for, its colour and whether
// it is attached. Property ids are the wire's; 2, 3 and 4 are not used. All reliable.
struct BuildingBrickModel {
    static constexpr std::uint16_t attached = 1;         // bool
    static constexpr std::uint16_t uuid = 5;             // text
    static constexpr std::uint16_t bricksAbove = 6;      // text
    static constexpr std::uint16_t bricksBelow = 7;      // text
    static constexpr std::uint16_t matId = 8;            // int, legacy palette index
    static constexpr std::uint16_t color = 9;            // int, colour int
    static constexpr std::uint16_t usingNewColors = 10;  // bool

    static ModelSchema Schema() {
        return {{attached, PropertyType::Bool, true},      {uuid, PropertyType::Text, true},
                {bricksAbove, PropertyType::Text, true},   {bricksBelow, PropertyType::Text, true},
                {matId, PropertyType::Int, true},          {color, PropertyType::Int, true},
                {usingNewColors, PropertyType::Bool, true}};
    }
};

}  // namespace tessellon
