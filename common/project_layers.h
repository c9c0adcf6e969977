#pragma once

#include <string_view>

namespace tessellon {

// The project's physics layers: held and loose bricks, placed bricks, brick sources, and the
// two layers of connector volumes (where they rest, and while their held brick is grabbed).
inline constexpr int LegoLayer = 8;
inline constexpr int PlacedLegoLayer = 9;
inline constexpr int SpawnerLayer = 10;
inline constexpr int ConnectorLayer = 15;
inline constexpr int HeldConnectorLayer = 19;

inline constexpr std::string_view LegoLayerName = "lego";
inline constexpr std::string_view PlacedLegoLayerName = "placed lego";
inline constexpr std::string_view SpawnerLayerName = "spawner";
inline constexpr std::string_view ConnectorLayerName = "connector";
inline constexpr std::string_view HeldConnectorLayerName = "held connector";

// Names the layers above in the process-wide layer table. Harmless to repeat.
void ConfigureProjectLayers();

}  // namespace tessellon
