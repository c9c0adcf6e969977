#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/render/render_settings.h"

namespace tessellon {

class Material;
class MaterialPropertyBlock;
class Mesh;
class MeshRenderer;

// One sub-mesh of one renderer to draw. The pointers are valid only during DrawFrame.
struct DrawItem {
    const MeshRenderer* renderer = nullptr;
    const Mesh* mesh = nullptr;
    int subMeshIndex = 0;
    std::uint32_t indexStart = 0;
    std::uint32_t indexCount = 0;
    const Material* material = nullptr;
    // Null when the renderer has no property block.
    const MaterialPropertyBlock* propertyBlock = nullptr;
    glm::mat4 localToWorld{1.0f};
    int renderQueue = 0;
};

// Many copies of one sub-mesh in one call: one pose per instance and, when given, one colour
// ("_Color", linear space) per instance.
struct InstancedDraw {
    std::shared_ptr<const Mesh> mesh;
    int subMeshIndex = 0;
    std::shared_ptr<const Material> material;
    std::vector<glm::mat4> matrices;
    // Empty, or exactly one per matrix.
    std::vector<glm::vec4> colors;
    int renderQueue = 0;
};

// What one frame draws: the items sorted by render queue (lower first), submission order kept
// within a queue; the instanced draws in submission order, each to be drawn with its queue
// after the items of that queue; and the scene's settings. The instanced draws are a view of
// the render system's buffers, valid during DrawFrame.
struct RenderFrame {
    std::uint64_t frameCount = 0;
    RenderSettings settings;
    std::vector<DrawItem> items;
    std::span<const InstancedDraw> instanced;
};

// Turns a frame into pixels (the GL back end) or into a record (the null back end). Called on
// the main thread once per scene frame, after LateUpdate.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void DrawFrame(const RenderFrame& frame) = 0;
};

}  // namespace tessellon
