#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/render/material.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh.h"
#include "platform/render/render_backend.h"

namespace tessellon {

class GameObject;

// A back end that draws nothing and keeps a copy of the last frame it was given, for tests and
// headless runs: what would have been drawn, with which mesh, material, values and pose. It
// culls nothing: every registered renderer is recorded, whatever the cameras see.
class NullRenderBackend : public RenderBackend {
public:
    struct Draw {
        std::string objectName;
        Handle<GameObject> object;
        std::shared_ptr<const Mesh> mesh;
        int subMeshIndex = 0;
        std::uint32_t indexCount = 0;
        const Material* material = nullptr;  // identity only; may be gone after the frame
        std::string materialName;
        int renderQueue = 0;
        MaterialPropertyBlock propertyBlock;
        // "_Color" of the property block, else of the material, else white.
        Color color;
        glm::mat4 localToWorld{1.0f};
    };

    struct Instanced {
        std::shared_ptr<const Mesh> mesh;
        int subMeshIndex = 0;
        std::shared_ptr<const Material> material;
        int renderQueue = 0;
        std::vector<glm::mat4> matrices;
        std::vector<glm::vec4> colors;
    };

    struct Line {
        std::string objectName;
        std::vector<glm::vec3> worldPositions;
        float startWidth = 0;
        float endWidth = 0;
        Color startColor;
        Color endColor;
    };

    struct Frame {
        std::uint64_t frameCount = 0;
        RenderSettings settings;
        QualitySettings quality;
        // In drawing order: the batches by render queue, each batch's entries in its order.
        std::vector<Draw> draws;
        std::vector<Instanced> instanced;
        std::vector<Line> lines;
        // Names of the enabled cameras' objects in depth order, and of the lights.
        std::vector<std::string> cameras;
        // Each enabled camera's vignette strength, in the order of `cameras`.
        std::vector<float> vignettes;
        std::vector<std::string> lights;

        // The draws of objects with this name, in draw order.
        std::vector<const Draw*> DrawsOf(std::string_view objectName) const;
        // Triangles of the per-object draws and of every instance.
        std::size_t TriangleCount() const;
    };

    void DrawFrame(const RenderFrame& frame) override;

    const Frame& lastFrame() const { return _lastFrame; }
    int framesDrawn() const { return _framesDrawn; }

private:
    Frame _lastFrame;
    int _framesDrawn = 0;
};

}  // namespace tessellon
