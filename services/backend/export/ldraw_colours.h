#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tessellon {

// A standard solid LDraw colour: its code (the colour field of a part line), its LDConfig
// name and its value as 0xRRGGBB.
struct LdrawColour {
    int code;
    std::string_view name;
    std::uint32_t rgb;
};

// The main solid colours of LDConfig.ldr, with their current values. Transparent, chrome,
// metallic, pearl, rubber and speckle colours are left out: a brick's colour int says nothing
// of its finish, and its alpha is not carried into the model.
std::span<const LdrawColour> LdrawSolidColours();

// The solid colour nearest to a brick's colour int (ARGB; alpha ignored) by the CIE 1976
// distance in L*a*b* (D65), which follows what the eye sees far better than a distance in RGB.
// Ties go to the colour listed first.
const LdrawColour& NearestLdrawColour(std::int32_t colorInt);

}  // namespace tessellon
