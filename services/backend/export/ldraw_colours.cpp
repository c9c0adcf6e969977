/*
 * Finds the LDraw colour that looks closest to a given RGB colour. Both the table and the wanted
 * colour are converted from sRGB through XYZ to Lab, where plain distance follows perceived
 * difference better than it does in RGB. The table's Lab values are computed once and share its
 * indices, so the best index found in one selects the entry in the other.
 */
#include "services/backend/export/ldraw_colours.h"

#include <array>
#include <cmath>
#include <limits>

namespace tessellon {
namespace {

// The declared size must match the list: with fewer entries the rest would be zero-filled and
// would take part in the search as black.
constexpr std::array<LdrawColour, 70> Colours = {{
    {0, "Black", 0x1B2A34},
    {1, "Blue", 0x1E5AA8},
    {2, "Green", 0x00852B},
    {3, "Dark_Turquoise", 0x069D9F},
    {4, "Red", 0xB40000},
    {5, "Dark_Pink", 0xD3359D},
    {6, "Brown", 0x543324},
    {7, "Light_Grey", 0x8A928D},
    {8, "Dark_Grey", 0x545955},
    {9, "Light_Blue", 0x97CBD9},
    {10, "Bright_Green", 0x58AB41},
    {11, "Light_Turquoise", 0x00AAA4},
    {12, "Salmon", 0xF06D61},
    {13, "Pink", 0xF6A9BB},
    {14, "Yellow", 0xFAC80A},
    {15, "White", 0xF4F4F4},
    {17, "Light_Green", 0xADD9A8},
    {18, "Light_Yellow", 0xFFD67F},
    {19, "Tan", 0xD7BA8C},
    {20, "Light_Violet", 0xAFBED6},
    {22, "Purple", 0x671F81},
    {23, "Dark_Blue_Violet", 0x0E3E9A},
    {25, "Orange", 0xD67923},
    {26, "Magenta", 0x901F76},
    {27, "Lime", 0xA5CA18},
    {28, "Dark_Tan", 0x897D62},
    {29, "Bright_Pink", 0xFF9ECD},
    {30, "Medium_Lavender", 0xA06EB9},
    {31, "Lavender", 0xCDA4DE},
    {68, "Very_Light_Orange", 0xFDC383},
    {69, "Bright_Reddish_Lilac", 0x8A12A8},
    {70, "Reddish_Brown", 0x5F3109},
    {71, "Light_Bluish_Grey", 0xA0A5A9},
    {72, "Dark_Bluish_Grey", 0x6C6E68},
    {73, "Medium_Blue", 0x7396C8},
    {74, "Medium_Green", 0x7FC475},
    {77, "Light_Pink", 0xFECCCF},
    {78, "Light_Nougat", 0xFFC995},
    {84, "Medium_Nougat", 0xAA7D55},
    {85, "Dark_Purple", 0x441A91},
    {92, "Nougat", 0xBB805A},
    {100, "Light_Salmon", 0xF9B7A5},
    {110, "Violet", 0x26469A},
    {112, "Medium_Violet", 0x4861AC},
    {115, "Medium_Lime", 0xB7D425},
    {118, "Aqua", 0x9CD6CC},
    {120, "Light_Lime", 0xDEEA92},
    {125, "Light_Orange", 0xF9A777},
    {128, "Dark_Nougat", 0xAD6140},
    {191, "Bright_Light_Orange", 0xFCAC00},
    {212, "Bright_Light_Blue", 0x9DC3F7},
    {216, "Rust", 0x872B17},
    {226, "Bright_Light_Yellow", 0xFFEC6C},
    {232, "Sky_Blue", 0x77C9D8},
    {272, "Dark_Blue", 0x19325A},
    {288, "Dark_Green", 0x00451A},
    {308, "Dark_Brown", 0x352100},
    {320, "Dark_Red", 0x720012},
    {321, "Dark_Azure", 0x1498D7},
    {322, "Medium_Azure", 0x3EC2DD},
    {323, "Light_Aqua", 0xD3F2EA},
    {330, "Olive_Green", 0x77774E},
    {335, "Sand_Red", 0x88605E},
    {351, "Medium_Dark_Pink", 0xF785B1},
    {353, "Coral", 0xFF6D77},
    {366, "Earth_Orange", 0xD86D2C},
    {373, "Sand_Purple", 0x75657D},
    {378, "Sand_Green", 0x708E7C},
    {379, "Sand_Blue", 0x70819A},
    {484, "Dark_Orange", 0x91501C},
}};

struct Lab {
    double l, a, b;
};

// Undoes the sRGB gamma for one channel, giving 0 to 1. Only the low byte counts, so callers shift
// the channel they want down and need not mask it.
double Linear(std::uint32_t channel) {
    const double c = static_cast<double>(channel & 0xff) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The cube root grows infinitely steep at 0, so small values use a straight line instead. The two
// pieces meet at t = (6/29)^3, about 0.00886, where both give 6/29.
double LabCurve(double t) {
    constexpr double Delta = 6.0 / 29.0;
    return t > Delta * Delta * Delta ? std::cbrt(t) : t / (3.0 * Delta * Delta) + 4.0 / 29.0;
}

// White checks the constants: 0xFFFFFF makes x, y and z all 1, so l is 116 - 16 = 100 while a and
// b are 0, within rounding.
Lab ToLab(std::uint32_t rgb) {
    const double r = Linear(rgb >> 16), g = Linear(rgb >> 8), b = Linear(rgb);
    // sRGB to XYZ, divided by the D65 white point.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = LabCurve(x), fy = LabCurve(y), fz = LabCurve(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

}  // namespace

std::span<const LdrawColour> LdrawSolidColours() {
    return Colours;
}

const LdrawColour& NearestLdrawColour(std::int32_t colorInt) {
    // Filled on the first call; the language makes this initialisation safe when several threads
    // arrive at once.
    static const std::array<Lab, Colours.size()> labs = [] {
        std::array<Lab, Colours.size()> result{};
        for (std::size_t i = 0; i < Colours.size(); ++i) result[i] = ToLab(Colours[i].rgb);
        return result;
    }();
    // Drops the top byte, so 0xFF1B2A34, negative as a signed int, is matched as 0x1B2A34 and
    // gives Black at distance 0.
    const Lab wanted = ToLab(static_cast<std::uint32_t>(colorInt) & 0xffffff);
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < labs.size(); ++i) {
        const double dl = labs[i].l - wanted.l, da = labs[i].a - wanted.a,
                     db = labs[i].b - wanted.b;
        // Left squared, since a square root would not change which entry is nearest.
        const double distance = dl * dl + da * da + db * db;
        // Strictly less, so on a tie the earlier table entry wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return Colours[best];
}

}  // namespace tessellon
