#include "platform/ui/ui_raycast.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/ui/canvas.h"
#include "platform/ui/pointer_handler.h"
#include "platform/ui/widgets.h"

namespace tessellon {

bool TakesPointer(const GameObject& object) {
    if (object.GetComponent<Button>() || object.GetComponent<Toggle>() ||
        object.GetComponent<Slider>())
        return true;
    for (const auto& component : object.components()) {
        if (dynamic_cast<const PointerHandler*>(component.get())) return true;
    }
    return false;
}

namespace {

// The ray against one element's rectangle, in the element's plane.
std::optional<UiHit> HitElement(GameObject& object, const UiRect& rect, const glm::vec3& origin,
                                const glm::vec3& direction, float maxDistance) {
    const glm::mat4& m = object.transform().localToWorldMatrix();
    const glm::vec3 planeOrigin(m[3]);
    const glm::vec3 axisX(m[0]), axisY(m[1]);
    const glm::vec3 normal = glm::cross(axisX, axisY);
    const float facing = glm::dot(normal, direction);
    // A degenerate (zero-scaled) element or a ray along its plane.
    if (!std::isfinite(facing) || std::abs(facing) < 1e-12f) return std::nullopt;
    const float t = glm::dot(normal, planeOrigin - origin) / facing;
    if (!std::isfinite(t) || t < 0.0f || t > maxDistance) return std::nullopt;
    const glm::vec3 point = origin + direction * t;
    const glm::vec3 offset = point - planeOrigin;
    // The local point: solve offset = x axisX + y axisY in the plane (axes may be scaled and,
    // in principle, skewed).
    const float xx = glm::dot(axisX, axisX), xy = glm::dot(axisX, axisY);
    const float yy = glm::dot(axisY, axisY);
    const float det = xx * yy - xy * xy;
    if (std::abs(det) < 1e-30f) return std::nullopt;
    const float ox = glm::dot(offset, axisX), oy = glm::dot(offset, axisY);
    const glm::vec2 local{(ox * yy - oy * xy) / det, (oy * xx - ox * xy) / det};
    if (local.x < rect.Left() || local.x > rect.Right() || local.y < rect.Bottom() ||
        local.y > rect.Top())
        return std::nullopt;
    return UiHit{&object, local, point, t};
}

}  // namespace

std::optional<UiHit> UiRaycast(Canvas& canvas, const glm::vec3& origin, const glm::vec3& direction,
                               float maxDistance) {
    if (!canvas.isActiveAndEnabled()) return std::nullopt;
    std::optional<UiHit> top;
    canvas.gameObject().VisitSubtree(false, [&](GameObject& object) {
        const UiRect* rect = object.GetComponent<UiRect>();
        if (rect && TakesPointer(object)) {
            // Later in hierarchy order is drawn over earlier: the last hit wins.
            if (auto hit = HitElement(object, *rect, origin, direction, maxDistance)) top = hit;
        }
        return true;
    });
    return top;
}

}  // namespace tessellon
