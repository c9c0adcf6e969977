#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

class Canvas;
struct FontSet;
struct RenderFrame;

// Draws the world-space canvases of the frame's scene: panels in their colours, images with
// the Picture their sprite names in the scene's resources (tinted by their colour; a flat
// colour without one), buttons tinted by their state, toggles, sliders, and texts in DejaVu Sans
// with their rich-text tags, laid out, wrapped and clipped to their rectangles. Glyphs come from
// a FreeType atlas filled on demand; a picture becomes a texture when first drawn and goes when
// the resources no longer hold it. Part of the GL back end: needs a current GlContext.
class GlWorldUi {
public:
    static std::unique_ptr<GlWorldUi> Create(std::string& error);
    ~GlWorldUi();
    GlWorldUi(const GlWorldUi&) = delete;
    GlWorldUi& operator=(const GlWorldUi&) = delete;

    // The frame's enabled canvases, each reported with its render queue and its distance from
    // the eye, for back-to-front ordering; `index` is what DrawCanvas takes.
    void Collect(const RenderFrame& frame, const glm::vec3& eye,
                 const std::function<void(std::size_t index, int queue, float distance)>& add);
    // Draws one collected canvas; returns the draw calls made (one per run of elements that
    // share a picture).
    int DrawCanvas(std::size_t index, const glm::mat4& viewProjection);

private:
    struct Impl;
    explicit GlWorldUi(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace tessellon
