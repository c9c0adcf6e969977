/*
 * Pairs each project layer index with its name, for example 8 with "lego" and 19 with "held
 * connector"; a new layer constant stays unnamed until it gets a line here.
 */
#include "common/project_layers.h"

#include <string>

#include "platform/engine/layers.h"

namespace tessellon {

void ConfigureProjectLayers() {
    Layers::SetName(LegoLayer, std::string(LegoLayerName));
    Layers::SetName(PlacedLegoLayer, std::string(PlacedLegoLayerName));
    Layers::SetName(SpawnerLayer, std::string(SpawnerLayerName));
    Layers::SetName(ConnectorLayer, std::string(ConnectorLayerName));
    Layers::SetName(HeldConnectorLayer, std::string(HeldConnectorLayerName));
}

}  // namespace tessellon
