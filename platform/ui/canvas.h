#pragma once

#include <vector>

#include <glm/vec2.hpp>

#include "platform/engine/component.h"

namespace tessellon {

class Scene;

// The root of a world-space user interface: a menu board, the picker, a keyboard, a label above
// an avatar. Its elements are the objects below it that carry a UiRect; they are drawn in
// hierarchy order (later ones over earlier ones), each in the plane of its own transform, read
// from the side its forward axis points away from. The canvas object's scale says how large a
// canvas unit is (0.001 makes one unit a millimetre).
class Canvas : public Component {
public:
    // Canvases are drawn back to front; among canvases at the same distance a higher order is
    // drawn later.
    int sortingOrder = 0;

    void OnEnable() override;
    void OnDisable() override;
    ~Canvas() override;

    // Every enabled canvas of every scene, in the order they were enabled.
    static const std::vector<Canvas*>& Enabled();
};

// The rectangle of a user-interface element in its object's plane (x right, y up), in canvas
// units, placed so that `pivot` (0..1 on each axis, from the bottom-left corner) is at the
// object's position. Drawing-side data: what a back end lays out and clips to.
class UiRect : public Component {
public:
    float width = 100.0f;
    float height = 30.0f;
    glm::vec2 pivot{0.5f, 0.5f};

    // Left, bottom, right and top edges relative to the object's position.
    float Left() const { return -pivot.x * width; }
    float Bottom() const { return -pivot.y * height; }
    float Right() const { return (1.0f - pivot.x) * width; }
    float Top() const { return (1.0f - pivot.y) * height; }
};

}  // namespace tessellon
