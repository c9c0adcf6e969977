#pragma once

#include <span>
#include <string_view>

namespace tessellon {

// How one catalogue type is written into an LDraw model.
//
// A part's origin is the top centre of its body (the plane its studs stand on), with its long
// side along x and its front (a slope's face) towards -z; a type whose front faces another way
// in the game is turned in its own frame by `quarterTurns` times 90 degrees about +y (the
// rotation that takes +x to -z) before its pose is applied.
struct LdrawPartEntry {
    std::string_view prefabName;
    // The part file ("3001.dat"), or empty when no standard part is known to match: such a
    // brick is written as a comment line.
    std::string_view file;
    int quarterTurns = 0;
    // Why a type has no part (and the nearest candidate, if any), for the comment line.
    std::string_view note;
};

// One entry for each of the 65 catalogue types, in catalogue order.
std::span<const LdrawPartEntry> LdrawPartTable();

// The entry of a type (exact prefab name), or null for a type the catalogue does not have.
const LdrawPartEntry* FindLdrawPart(std::string_view prefabName);

}  // namespace tessellon
