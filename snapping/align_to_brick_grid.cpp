/*
 * Measures how far the first connector lies from its nearest grid point and shifts the whole
 * object by that offset, leaving its rotation alone. Update polls the request flag, so an unset
 * flag costs one test per frame.
 */
#include "snapping/align_to_brick_grid.h"

#include <cmath>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "snapping/brick_attach.h"
#include "snapping/lego_connector_script.h"

namespace tessellon {
namespace {

// Halves go to the even number (the default rounding mode).
float GridNumber(float value, float interval) {
    // A position of 0.15 on the 0.0560751 interval gives about 2.67, so grid number 3, which Align
    // turns back into 0.1682253.
    return std::nearbyint(value / interval);
}

std::string Whole(float value) {
    return std::to_string(static_cast<long long>(value));
}

}  // namespace

void AlignToBrickGrid::Align() {
    if (!align) return;
    // Cleared before the work, so a request on an object without connectors is used up too and
    // does not log every frame.
    align = false;
    // Placed bricks keep their connectors as records until asked for the objects.
    for (BrickAttach* brick : gameObject().GetComponentsInChildren<BrickAttach>(true)) {
        brick->MakeConnectorObjects();
    }
    const auto connectors = gameObject().GetComponentsInChildren<LegoConnectorScript>(true);
    if (connectors.empty()) {
        Log::Info("Object has no connectors, so we cannot align it.");
        return;
    }
    const glm::vec3 p = connectors.front()->transform().position();
    const glm::vec3 grid(GridNumber(p.x, X_BRICK_INTERVAL), GridNumber(p.y, Y_BRICK_INTERVAL),
                         GridNumber(p.z, Z_BRICK_INTERVAL));
    const glm::vec3 g(grid.x * X_BRICK_INTERVAL, grid.y * Y_BRICK_INTERVAL,
                      grid.z * Z_BRICK_INTERVAL);
    if (g != p) {
        transform().SetPosition(transform().position() + (g - p));
        Log::Info("Aligned object with grid");
    } else {
        Log::Info("Object already aligned");
    }
    Log::Info("Objects grid position is (" + Whole(grid.x) + "," + Whole(grid.y) + "," +
              Whole(grid.z) + ")" + std::to_string(p.x));
}

}  // namespace tessellon
