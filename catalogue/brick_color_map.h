#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/engine/color.h"

namespace tessellon {

// The legacy palette: fifteen fixed colours named by material ids 0 to 14, which older bricks
// carry instead of a colour int. Every palette colour is distinct (id 11 is blue 1, not 0, so
// that it differs from id 13), which the reverse map relies on. Main thread only.
class BrickColorMap {
public:
    static constexpr int PaletteSize = 15;

    BrickColorMap() = delete;

    // The colour of a material id (building the maps first if needed). An id outside 0..14 is
    // not a colour: it logs an error and yields nothing, and the caller gives up what it was
    // making — there is no fallback colour.
    static std::optional<Color32> ColorFromID(std::int32_t id);
    // The material id of a palette colour, matched exactly on all four channels. Any other
    // colour logs an error and yields nothing; there is no nearest-colour search.
    static std::optional<std::int32_t> IDFromColor(const Color32& color);
    // Builds both maps anew now (harmless to repeat); done while joining a room so that the
    // first brick does not pay for it.
    static void WarmColorDictionary();

private:
    struct Color32Less {
        bool operator()(const Color32& a, const Color32& b) const;
    };
    static void EnsureMaps();

    static inline std::optional<std::map<std::int32_t, Color32>> _idsToColors;
    static inline std::optional<std::map<Color32, std::int32_t, Color32Less>> _colorsToIds;
};

}  // namespace tessellon
