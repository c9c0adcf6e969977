#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/render/frustum.h"
#include "platform/render/render_backend.h"

namespace tessellon {

class Camera;
class GlMesh;
class GlWorldUi;

// Where a view is drawn: a framebuffer (0 is the window's own) and its size in pixels.
struct GlTarget {
    unsigned int framebuffer = 0;
    int width = 0;
    int height = 0;
};

// What the last DrawFrame or DrawView cost the GL side.
struct GlFrameStats {
    int views = 0;
    int drawCalls = 0;
    std::size_t instances = 0;
    std::size_t uploadedBytes = 0;
    // Instanced draws whose arrays were unchanged and drawn from last frame's upload.
    int keptUploads = 0;
};

// The OpenGL 3.3 back end: draws a frame through each enabled camera into the camera's target
// (by default the main target, which a window sets to its default framebuffer and size).
//
// Each view: the batches the camera can see, as instanced draws of up to 1023 renderers (same
// mesh, sub-mesh and material), then the instanced draws, in render-queue order; then whatever
// blends (render queues above 2500, the lines and the world-space canvases) back to front;
// last, the camera's comfort vignette darkens the view's edges (Camera::vignetteStrength).
// Surfaces are lit by the scene's light (or the default one) with ambient light and a specular
// and environment term scaled by the reflection intensity. Shaders by material: "Unlit" is flat
// colour, "Fade" is flat colour blended over everything (the loading cube), anything else is
// lit; "Transparent" and the queues above 2500 blend without writing depth. Quality: the view
// is drawn with the frame's multisampling and render scale and then resolved into the target.
//
// Needs a current GlContext for its whole life; uploads are cached per mesh and per kept
// instance array and freed when their source is gone.
class GlRenderBackend final : public RenderBackend {
public:
    static std::unique_ptr<GlRenderBackend> Create(std::string& error);
    ~GlRenderBackend() override;
    GlRenderBackend(const GlRenderBackend&) = delete;
    GlRenderBackend& operator=(const GlRenderBackend&) = delete;

    void SetMainTarget(const GlTarget& target) { _mainTarget = target; }
    const GlTarget& mainTarget() const { return _mainTarget; }
    // A camera that draws elsewhere than the main target (a screenshot, a mirror); a zero-size
    // target removes the camera's own target.
    void SetCameraTarget(const Camera& camera, const GlTarget& target);

    void DrawFrame(const RenderFrame& frame) override;
    // Draws the frame through one camera into a target now, whatever the camera's own target
    // (a screenshot or a test picture).
    void DrawView(const RenderFrame& frame, const Camera& camera, const GlTarget& target);

    const GlFrameStats& stats() const { return _stats; }

private:
    struct Impl;
    explicit GlRenderBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
    GlTarget _mainTarget;
    std::unordered_map<const Camera*, GlTarget> _cameraTargets;
    GlFrameStats _stats;
};

}  // namespace tessellon
