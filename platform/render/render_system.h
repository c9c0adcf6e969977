#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "platform/engine/scene_system.h"
#include "platform/render/render_backend.h"
#include "platform/render/render_settings.h"

namespace tessellon {

class Material;
class Mesh;
class MeshRenderer;
class Scene;

// The scene's rendering service: knows every enabled MeshRenderer, holds the scene's render
// settings, and once per frame hands the frame's draws to its back end. Without a back end
// nothing is gathered (a headless run draws nothing). Kept across scene reloads, like the
// settings; renderers come and go with their objects.
class RenderSystem : public SceneSystem {
public:
    // The scene's render system, added on first use together with every renderer already
    // enabled. Add it while composing the scene, not from inside a scene system's frame hook.
    static RenderSystem& Of(Scene& scene);

    RenderSettings& settings() { return _settings; }
    const RenderSettings& settings() const { return _settings; }

    void SetBackend(std::unique_ptr<RenderBackend> backend) { _backend = std::move(backend); }
    RenderBackend* backend() const { return _backend.get(); }

    // The most instances one instanced draw takes.
    static constexpr std::size_t MaxInstancesPerDraw = 1023;

    // Draws `matrices.size()` copies of one sub-mesh in this frame only; the arrays are copied.
    // `colors` is empty (the material's colour) or one per instance. Refused with a logged error
    // (returns false): no mesh or material, a sub-mesh the mesh does not have, more than
    // MaxInstancesPerDraw instances, or a colour count that does not match. No instances is
    // nothing to draw (true).
    bool DrawMeshInstanced(const std::shared_ptr<const Mesh>& mesh, int subMeshIndex,
                           const std::shared_ptr<const Material>& material,
                           std::span<const glm::mat4> matrices,
                           std::span<const glm::vec4> colors = {});

    // The renderers that would draw now, in the order they were enabled (removal may reorder).
    const std::vector<MeshRenderer*>& renderers() const { return _renderers; }

    // The frame as it would be drawn now; valid until the next call.
    const RenderFrame& BuildFrame(const Scene& scene);

    void Render(Scene& scene) override;

private:
    friend class MeshRenderer;
    void Register(MeshRenderer& renderer);
    void Unregister(MeshRenderer& renderer);

    RenderSettings _settings;
    std::unique_ptr<RenderBackend> _backend;
    std::vector<MeshRenderer*> _renderers;
    RenderFrame _frame;
    std::vector<DrawItem> _gathered;
    std::vector<std::pair<int, std::uint32_t>> _order;
    // Instanced draws asked for since the last frame was drawn: the first _instancedCount are
    // live, the rest keep their buffers (capacity) for reuse.
    std::vector<InstancedDraw> _instanced;
    std::size_t _instancedCount = 0;
};

}  // namespace tessellon
