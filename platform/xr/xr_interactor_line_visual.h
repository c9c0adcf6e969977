#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace tessellon {

class GameObject;
class LineRenderer;
class XRRayInteractor;

// The line of a ray interactor, as state that a line renderer draws: after every frame's
// updates it follows the ray from its origin to what it meets (or to its full length), says
// whether that is something the ray could act on (valid) and which colour that gives, and puts
// the reticle on the hit point of a valid target (hidden otherwise). Disabling the component
// hides the line: `visible` is false and the reticle is hidden. With a line renderer it also
// writes the line into it (points, width, colour) and enables it exactly while visible.
class XRInteractorLineVisual final : public Component {
public:
    // The ray it draws; the ray interactor on the same object when empty.
    Handle<XRRayInteractor> interactor;
    float lineWidth = 0.02f;
    Color validColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color invalidColor{1.0f, 0.0f, 0.0f, 1.0f};
    Handle<GameObject> reticle;
    // What draws the line; none for a line that is only state (the console, tests).
    Handle<LineRenderer> lineRenderer;

    // --- what a renderer draws -----------------------------------------------------------
    bool visible() const { return _visible; }
    // The polyline, world space: start and end.
    const std::vector<glm::vec3>& points() const { return _points; }
    bool validTarget() const { return _valid; }
    const Color& color() const { return _valid ? validColor : invalidColor; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    // Recomputes the state now (LateUpdate does it every frame).
    void UpdateLine();

private:
    void ShowReticle(bool shown, const glm::vec3& at);
    void Draw();

    bool _visible = false;
    bool _valid = false;
    std::vector<glm::vec3> _points;
};

}  // namespace tessellon
