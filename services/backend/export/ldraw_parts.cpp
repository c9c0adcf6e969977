#include "services/backend/export/ldraw_parts.h"

#include <array>

namespace tessellon {
namespace {

// Part numbers are those of the official LDraw library. Each one was checked against the
// type's footprint, body height and shape (assets/brick_shape.cpp): the rectangular parts
// lie along x as the game's long bricks do, slopes and the inverted slope fall towards -z
// with their high stud row at +z as LDraw's do. Where the shape or the way a part faces could
// not be matched for certain (the L corners' missing cell, the outside corner slopes, the side
// studs, the masonry profile), the type stays a comment rather than a wrong part.
constexpr std::array<LdrawPartEntry, 65> Table = {{
    {"1x1", "3005.dat", 0, ""},
    {"1x2", "3004.dat", 0, ""},
    {"1x3", "3622.dat", 0, ""},
    {"1x4", "3010.dat", 0, ""},
    {"1x6", "3009.dat", 0, ""},
    {"1x8", "3008.dat", 0, ""},
    {"1x10", "6111.dat", 0, ""},
    {"2x2", "3003.dat", 0, ""},
    {"2x3", "3002.dat", 0, ""},
    {"4x2", "3001.dat", 0, ""},
    {"2x6", "2456.dat", 0, ""},
    {"2x8", "3007.dat", 0, ""},
    {"2x2Corner", "", 0, "which cell the part leaves out is not verified; candidate 2357"},
    {"1x1Tile", "3070b.dat", 0, ""},
    {"1x2Tile", "3069b.dat", 0, ""},
    {"1x3Tile", "63864.dat", 0, ""},
    {"1x4Tile", "2431.dat", 0, ""},
    {"1x6Tile", "6636.dat", 0, ""},
    {"1x8Tile", "4162.dat", 0, ""},
    {"1x10Tile", "", 0, "no standard 1 x 10 tile"},
    {"2x2Tile", "3068b.dat", 0, ""},
    {"2x3Tile", "26603.dat", 0, ""},
    {"2x4Tile", "87079.dat", 0, ""},
    {"2x6Tile", "69729.dat", 0, ""},
    {"2x8Tile", "", 0, "no standard 2 x 8 tile"},
    {"2x2CornerTile", "", 0, "which cell the part leaves out is not verified; candidate 14719"},
    {"1x1RoundTile", "98138.dat", 0, ""},
    {"1x1Plate", "3024.dat", 0, ""},
    {"1x2Plate", "3023.dat", 0, ""},
    {"1x3Plate", "3623.dat", 0, ""},
    {"1x4Plate", "3710.dat", 0, ""},
    {"1x6Plate", "3666.dat", 0, ""},
    {"1x8Plate", "3460.dat", 0, ""},
    {"1x10Plate", "4477.dat", 0, ""},
    {"2x2Plate", "3022.dat", 0, ""},
    {"2x3Plate", "3021.dat", 0, ""},
    {"2x4Plate", "3020.dat", 0, ""},
    {"2x6Plate", "3795.dat", 0, ""},
    {"2x8Plate", "3034.dat", 0, ""},
    {"2x2CornerPlate", "", 0, "which cell the part leaves out is not verified; candidate 2420"},
    {"1x2Plate1Stud", "3794b.dat", 0, ""},
    {"2x2Plate1Stud", "87580.dat", 0, ""},
    {"1x1RoundPlate", "4073.dat", 0, ""},
    {"1x2Slope", "3040b.dat", 0, ""},
    {"1x3Slope", "4286.dat", 0, ""},
    {"1x4Slope", "60477.dat", 0, ""},
    {"2x2Slope", "3039.dat", 0, ""},
    {"2x2CornerSlope", "", 0, "the way the part faces is not verified; candidate 3045"},
    {"3x3CornerSlope", "", 0, "the way the part faces is not verified; candidate 3675"},
    {"4x4CornerSlope", "", 0, "no standard 18 degree 4 x 4 outside corner known"},
    {"1x2SlopeInverted", "3665.dat", 0, ""},
    // The game's cheese slope falls towards -x, LDraw's towards -z: a quarter turn brings the
    // part's front round to the game's.
    {"1x1-2_3Slope", "54200.dat", 1, ""},
    {"1x4-2_3Slope", "", 0, "no standard 1 x 4 slope falling across its width"},
    {"1x2Window", "60592.dat", 0, ""},
    {"FlatPlant", "", 0, "no standard plant of this shape"},
    {"ThreeLeafedPlant", "", 0, "no standard plant of this shape"},
    {"1x1_1FaceSideStud", "", 0, "the way the side stud faces is not verified; candidate 87087"},
    {"1x2_1FaceSideStud", "", 0, "the way the side studs face is not verified; candidate 11211"},
    {"1x4_1FaceSideStud", "", 0, "the way the side studs face is not verified; candidate 30414"},
    {"1x2Masonry", "", 0, "the side of the profile is not verified; candidate 98283"},
    {"1x4Masonry", "", 0, "the side of the profile is not verified; candidate 15533"},
    {"1x3Arch", "4490.dat", 0, ""},
    {"1x4Arch", "3659.dat", 0, ""},
    // Two brick layers high: the 1 x 6 x 2 arch, not the flat 1 x 6 one (3455).
    {"1x6Arch", "3307.dat", 0, ""},
    {"1x1Pyramid", "", 0, "no standard 1 x 1 pyramid brick"},
}};

}  // namespace

std::span<const LdrawPartEntry> LdrawPartTable() {
    return Table;
}

const LdrawPartEntry* FindLdrawPart(std::string_view prefabName) {
    for (const LdrawPartEntry& entry : Table) {
        if (entry.prefabName == prefabName) return &entry;
    }
    return nullptr;
}

}  // namespace tessellon
