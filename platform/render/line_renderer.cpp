/*
 * Holds a polyline's points, converts them to world space on request, and registers the line with
 * its scene's RenderSystem while it is enabled.
 */
#include "platform/render/line_renderer.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/render_system.h"

namespace tessellon {

LineRenderer::~LineRenderer() {
    if (_system) _system->Unregister(*this);
}

void LineRenderer::SetPositions(std::span<const glm::vec3> positions) {
    _positions.assign(positions.begin(), positions.end());
}

void LineRenderer::SetPosition(int index, const glm::vec3& position) {
    if (index < 0 || index >= positionCount()) return;
    _positions[static_cast<std::size_t>(index)] = position;
}

void LineRenderer::SetPositionCount(int count) {
    // Clamping to 0 comes before the cast, which would turn a negative count into a huge size.
    // Shrinking drops points from the end.
    _positions.resize(static_cast<std::size_t>(std::max(count, 0)));
}

std::vector<glm::vec3> LineRenderer::WorldPositions() const {
    if (useWorldSpace) return _positions;
    std::vector<glm::vec3> world;
    world.reserve(_positions.size());
    // Converted afresh at each call, so the result follows the object's current transform.
    for (const glm::vec3& p : _positions) world.push_back(transform().TransformPoint(p));
    return world;
}

void LineRenderer::OnEnable() {
    if (auto* system = scene().GetSystem<RenderSystem>()) system->Register(*this);
}

void LineRenderer::OnDisable() {
    if (_system) _system->Unregister(*this);
}

}  // namespace tessellon
