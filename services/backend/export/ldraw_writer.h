#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/backend/storage/storage_types.h"

namespace tessellon {

// What an LDraw model holds: its bricks, and those written as comments because their type has
// no standard part (with the display names of those types, sorted, each once).
struct LdrawSummary {
    std::size_t bricks = 0;
    std::size_t withoutPart = 0;
    std::vector<std::string> typesWithoutPart;
};

// Writes a room as an LDraw model (.ldr, CRLF lines): the title, "0 Name:" and "0 Author:"
// header, the summary, then for each brick a "0 //" line with its type and a part line
// "1 colour x y z a b c d e f g h i part.dat". Positions are in LDraw units (a stud 20, a brick
// 24, a plate 8) with -y up and the floor at y = 0; the part's origin is the top centre of its
// body, and the matrix is the brick's rotation exactly (to nine decimals), at any angle. A brick
// whose type has no standard part becomes a "0 //" line with its type, colour and that pose.
// Throws std::runtime_error when the file cannot be written.
LdrawSummary WriteLdraw(const std::filesystem::path& file, const std::string& roomCode,
                        const std::vector<BrickValues>& bricks);

// The summary WriteLdraw put in a model's header, or nothing when the file cannot be read or
// has none.
std::optional<LdrawSummary> ReadLdrawSummary(const std::filesystem::path& file);

}  // namespace tessellon
