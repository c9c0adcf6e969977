/*
 * Converts between legacy material ids and colours through two maps filled from one table. Either
 * lookup builds both maps if one is missing, and warming builds them ahead of time.
 */
#include "catalogue/brick_color_map.h"

#include <array>
#include <string>

#include "catalogue/color_int.h"
#include "platform/engine/log.h"

namespace tessellon {
namespace {

// The position in the array is the material id, so reordering rows would recolour existing bricks.
// Ids 8 and 13 differ only in alpha (0 against 255).
constexpr std::array<Color32, BrickColorMap::PaletteSize> Palette = {{
    {34, 138, 221, 255},
    {58, 159, 73, 255},
    {238, 129, 0, 255},
    {224, 75, 144, 255},
    {219, 26, 18, 255},
    {141, 183, 49, 255},
    {236, 208, 39, 255},
    {10, 113, 161, 255},
    {0, 0, 0, 0},
    {209, 128, 86, 255},
    {108, 50, 15, 255},
    {0, 0, 1, 255},
    {222, 222, 222, 255},
    {0, 0, 0, 255},
    {138, 138, 138, 255},
}};

}  // namespace

// Orders colours by their packed ARGB value, so two colours are the same key only when all four
// channels match. Compared unsigned, opaque colours sort after transparent ones.
bool BrickColorMap::Color32Less::operator()(const Color32& a, const Color32& b) const {
    return static_cast<std::uint32_t>(ColorInt::Color32ToInt(a)) <
           static_cast<std::uint32_t>(ColorInt::Color32ToInt(b));
}

void BrickColorMap::WarmColorDictionary() {
    std::map<std::int32_t, Color32> idsToColors;
    for (std::size_t id = 0; id < Palette.size(); ++id) {
        idsToColors.emplace(static_cast<std::int32_t>(id), Palette[id]);
    }
    std::map<Color32, std::int32_t, Color32Less> colorsToIds;
    // emplace keeps the first id for a colour, so a repeated palette colour would map back to its
    // lowest id only.
    for (const auto& [id, color] : idsToColors) colorsToIds.emplace(color, id);
    _idsToColors = std::move(idsToColors);
    _colorsToIds = std::move(colorsToIds);
}

void BrickColorMap::EnsureMaps() {
    if (!_idsToColors || !_colorsToIds) WarmColorDictionary();
}

std::optional<Color32> BrickColorMap::ColorFromID(std::int32_t id) {
    EnsureMaps();
    auto it = _idsToColors->find(id);
    if (it == _idsToColors->end()) {
        Log::Error("No legacy brick colour has material id " + std::to_string(id) +
                   " (valid ids are 0 to 14)");
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::int32_t> BrickColorMap::IDFromColor(const Color32& color) {
    EnsureMaps();
    auto it = _colorsToIds->find(color);
    if (it == _colorsToIds->end()) {
        Log::Error("No legacy brick material id for colour (" + std::to_string(color.r) + ", " +
                   std::to_string(color.g) + ", " + std::to_string(color.b) + ", " +
                   std::to_string(color.a) + ")");
        return std::nullopt;
    }
    return it->second;
}

}  // namespace tessellon
