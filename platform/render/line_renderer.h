#pragma once

#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace tessellon {

class RenderSystem;

// A polyline drawn as a flat ribbon that always faces the camera: the pointer rays and the
// teleport arcs. Its width and colour run from the first point to the last. Drawn while enabled
// and active, with at least two points; translucent colours blend over the scene.
class LineRenderer : public Component {
public:
    ~LineRenderer() override;

    // In world space, or in the object's space when useWorldSpace is false.
    bool useWorldSpace = true;
    float startWidth = 0.01f;
    float endWidth = 0.01f;
    float widthMultiplier = 1.0f;
    Color startColor = Color::White();
    Color endColor = Color::White();

    const std::vector<glm::vec3>& positions() const { return _positions; }
    int positionCount() const { return static_cast<int>(_positions.size()); }
    void SetPositions(std::span<const glm::vec3> positions);
    // Sets one point; an index outside 0..positionCount()-1 is ignored.
    void SetPosition(int index, const glm::vec3& position);
    void SetPositionCount(int count);
    // The points in world space.
    std::vector<glm::vec3> WorldPositions() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;
    std::vector<glm::vec3> _positions;
    RenderSystem* _system = nullptr;
};

}  // namespace tessellon
