#pragma once

#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

class Canvas;
class GameObject;

// Where a ray meets a canvas: the element it points at (the topmost one that takes a pointer:
// a button, toggle or slider, or an element with a PointerHandler), the point in that
// element's own plane (canvas units, relative to its position) and in the world, and how far
// along the ray.
struct UiHit {
    GameObject* element = nullptr;
    glm::vec2 local{0.0f};
    glm::vec3 point{0.0f};
    float distance = 0.0f;
};

// The element of an enabled canvas that a ray (origin, unit direction) points at within
// maxDistance: of the shown elements whose rectangle it crosses, the one drawn last (the one on
// top). Elements are hit from either side; a ray along an element's plane misses it.
std::optional<UiHit> UiRaycast(Canvas& canvas, const glm::vec3& origin, const glm::vec3& direction,
                               float maxDistance);

// Whether an object takes a pointer (see UiHit).
bool TakesPointer(const GameObject& object);

}  // namespace tessellon
