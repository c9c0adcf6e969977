// The nearest LDraw colour to a brick's colour.

#include "services/backend/export/ldraw_colours.h"

#include <gtest/gtest.h>

#include <set>

namespace tessellon {
namespace {

std::int32_t Opaque(std::uint32_t rgb) {
    return static_cast<std::int32_t>(0xff000000u | rgb);
}

TEST(LdrawColoursTest, EachStandardColourIsItsOwnNearest) {
    std::set<int> codes;
    for (const LdrawColour& colour : LdrawSolidColours()) {
        EXPECT_TRUE(codes.insert(colour.code).second) << colour.code;
        EXPECT_EQ(NearestLdrawColour(Opaque(colour.rgb)).code, colour.code) << colour.name;
    }
}

TEST(LdrawColoursTest, TheGamesColoursFindTheColourAPlayerWouldName) {
    const std::vector<std::pair<std::uint32_t, int>> cases = {
        {0xdb1a12, 4},   // red
        {0xecd027, 14},  // yellow
        {0xee8100, 25},  // orange
        {0x6c320f, 70},  // brown
        {0x8db731, 27},  // lime
        {0xe04b90, 5},   // pink
        {0x8a8a8a, 7},   // grey
        {0xdedede, 15},  // white
        {0x000000, 0},  {0xffffff, 15}, {0xff0000, 4},
    };
    for (const auto& [rgb, code] : cases) {
        EXPECT_EQ(NearestLdrawColour(Opaque(rgb)).code, code) << std::hex << rgb;
    }
    // Alpha says nothing of the colour: a see-through red is still red.
    EXPECT_EQ(NearestLdrawColour(0x40db1a12).code, 4);
}

}  // namespace
}  // namespace tessellon
