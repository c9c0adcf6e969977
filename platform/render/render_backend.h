#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "platform/render/render_settings.h"

namespace tessellon {

class Camera;
class Light;
class LineRenderer;
class Material;
class MaterialPropertyBlock;
class Mesh;
class MeshRenderer;
class Scene;

// All renderers that draw one sub-mesh of one mesh with one material, as parallel arrays with
// one entry per renderer. Drawing a batch entry by entry gives the same picture as drawing it as
// instances, which the GL back end does. The arrays are the render system's own, kept from frame
// to frame, and valid during DrawFrame.
struct DrawBatch {
    std::shared_ptr<const Mesh> mesh;
    int subMeshIndex = 0;
    std::uint32_t indexStart = 0;
    std::uint32_t indexCount = 0;
    const Material* material = nullptr;
    int renderQueue = 0;
    std::span<const MeshRenderer* const> renderers;
    std::span<const glm::mat4> localToWorld;
    // "_Color" of the renderer's property block (gamma space), for entries whose block has one.
    std::span<const glm::vec4> colors;
    std::span<const std::uint8_t> hasColor;
    // "_TexOffset" of the block (x, y; 0 without).
    std::span<const glm::vec4> texOffsets;
    // Null for renderers without a property block.
    std::span<const MaterialPropertyBlock* const> propertyBlocks;
    // World bounding spheres (centre, radius), for culling.
    std::span<const glm::vec4> bounds;

    std::size_t size() const { return renderers.size(); }
    // The colour entry i is drawn with: its block's, else the material's (gamma space).
    glm::vec4 ColorOf(std::size_t i) const;
};

// Many copies of one sub-mesh in one call: one pose per instance and, when given, one colour
// ("_Color", linear space) per instance.
struct InstancedDraw {
    std::shared_ptr<const Mesh> mesh;
    int subMeshIndex = 0;
    std::shared_ptr<const Material> material;
    std::span<const glm::mat4> matrices;
    // Empty, or exactly one per matrix.
    std::span<const glm::vec4> colors;
    int renderQueue = 0;
    // Set by callers that keep their arrays from frame to frame: a draw with the same key and
    // version as one of the previous frame has the same instances, so a back end may draw what
    // it uploaded then. Null: the arrays are new every frame.
    const void* cacheKey = nullptr;
    std::uint64_t version = 0;
};

// Materials drawn blended over what is behind them, back to front, after everything opaque:
// render queues above this, as the engine numbers them (3000 is the transparent queue).
constexpr int LastOpaqueQueue = 2500;
bool IsTransparentQueue(int renderQueue);

// What one frame draws: the batches ordered by render queue (lower first; batches of one queue
// in the order they were first made), the instanced draws in submission order, each to be drawn
// with its queue after the batches of that queue; the enabled cameras in depth order, the lights
// and lines, and the scene's settings. Everything is a view of the render system's buffers,
// valid during DrawFrame.
struct RenderFrame {
    std::uint64_t frameCount = 0;
    RenderSettings settings;
    QualitySettings quality;
    const Scene* scene = nullptr;
    std::span<const DrawBatch> batches;
    std::span<const InstancedDraw> instanced;
    std::span<Camera* const> cameras;
    std::span<const Light* const> lights;
    std::span<const LineRenderer* const> lines;

    // Renderer entries over all batches.
    std::size_t DrawCount() const;
};

// Turns a frame into pixels (the GL back end) or into a record (the null back end). Called on
// the main thread once per scene frame, after LateUpdate.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void DrawFrame(const RenderFrame& frame) = 0;
};

}  // namespace tessellon
