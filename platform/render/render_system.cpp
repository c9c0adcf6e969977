#include "platform/render/render_system.h"

#include <algorithm>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/mesh_renderer.h"

namespace tessellon {

RenderSystem& RenderSystem::Of(Scene& scene) {
    if (auto* system = scene.GetSystem<RenderSystem>()) return *system;
    RenderSystem& system = scene.AddSystem<RenderSystem>();
    // Renderers enabled before the system existed could not register themselves.
    for (MeshRenderer* renderer : scene.FindObjectsOfType<MeshRenderer>()) {
        if (renderer->isActiveAndEnabled()) system.Register(*renderer);
    }
    return system;
}

void RenderSystem::Register(MeshRenderer& renderer) {
    if (renderer._system == this) return;
    if (renderer._system) renderer._system->Unregister(renderer);
    renderer._system = this;
    renderer._registryIndex = _renderers.size();
    _renderers.push_back(&renderer);
}

void RenderSystem::Unregister(MeshRenderer& renderer) {
    if (renderer._system != this) return;
    const std::size_t index = renderer._registryIndex;
    if (index < _renderers.size() && _renderers[index] == &renderer) {
        _renderers[index] = _renderers.back();
        _renderers[index]->_registryIndex = index;
        _renderers.pop_back();
    }
    renderer._system = nullptr;
}

const RenderFrame& RenderSystem::BuildFrame(const Scene& scene) {
    // The buffers are kept from frame to frame: fresh ones of this size cost more in page faults
    // than gathering the draws does.
    RenderFrame& frame = _frame;
    frame.items.clear();
    std::vector<DrawItem>& gathered = _gathered;
    gathered.clear();
    frame.frameCount = static_cast<std::uint64_t>(scene.time().frameCount);
    frame.settings = _settings;
    for (const MeshRenderer* renderer : _renderers) {
        const MeshFilter* filter = renderer->meshFilter();
        if (!filter || !filter->sharedMesh) continue;
        const Mesh& mesh = *filter->sharedMesh;
        if (mesh.indices.empty()) continue;
        const glm::mat4& matrix = renderer->transform().localToWorldMatrix();
        // A mesh without sub-meshes is drawn as one range.
        const std::size_t ranges = std::max<std::size_t>(1, mesh.subMeshes.size());
        for (std::size_t i = 0; i < ranges && i < renderer->sharedMaterials.size(); ++i) {
            const Material* material = renderer->sharedMaterials[i].get();
            if (!material) continue;
            DrawItem& item = gathered.emplace_back();
            item.renderer = renderer;
            item.mesh = &mesh;
            item.subMeshIndex = static_cast<int>(i);
            if (mesh.subMeshes.empty()) {
                item.indexCount = static_cast<std::uint32_t>(mesh.indices.size());
            } else {
                item.indexStart = mesh.subMeshes[i].indexStart;
                item.indexCount = mesh.subMeshes[i].indexCount;
            }
            item.material = material;
            item.propertyBlock = renderer->propertyBlock();
            item.localToWorld = matrix;
            item.renderQueue = material->renderQueue;
        }
    }
    // Sort small (queue, position) keys rather than the items themselves; the position makes
    // every key unique, which keeps submission order within a queue.
    std::vector<std::pair<int, std::uint32_t>>& order = _order;
    order.resize(gathered.size());
    for (std::size_t i = 0; i < gathered.size(); ++i) {
        order[i] = {gathered[i].renderQueue, static_cast<std::uint32_t>(i)};
    }
    if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
    for (const auto& [queue, index] : order) frame.items.push_back(gathered[index]);

    frame.instanced = std::span<const InstancedDraw>(_instanced.data(), _instancedCount);
    return frame;
}

bool RenderSystem::DrawMeshInstanced(const std::shared_ptr<const Mesh>& mesh, int subMeshIndex,
                                     const std::shared_ptr<const Material>& material,
                                     std::span<const glm::mat4> matrices,
                                     std::span<const glm::vec4> colors) {
    const auto refuse = [](const std::string& why) {
        Log::Error("DrawMeshInstanced: " + why + "; nothing drawn");
        return false;
    };
    if (!mesh || !material) return refuse("no mesh or no material");
    const std::size_t subMeshes = std::max<std::size_t>(1, mesh->subMeshes.size());
    if (subMeshIndex < 0 || static_cast<std::size_t>(subMeshIndex) >= subMeshes) {
        return refuse("mesh \"" + mesh->name + "\" has no sub-mesh " +
                      std::to_string(subMeshIndex));
    }
    if (matrices.size() > MaxInstancesPerDraw) {
        return refuse(std::to_string(matrices.size()) + " instances is more than " +
                      std::to_string(MaxInstancesPerDraw));
    }
    if (!colors.empty() && colors.size() != matrices.size()) {
        return refuse(std::to_string(colors.size()) + " colours for " +
                      std::to_string(matrices.size()) + " instances");
    }
    if (matrices.empty() || !_backend) return true;
    if (_instancedCount == _instanced.size()) _instanced.emplace_back();
    InstancedDraw& draw = _instanced[_instancedCount++];
    draw.mesh = mesh;
    draw.subMeshIndex = subMeshIndex;
    draw.material = material;
    draw.matrices.assign(matrices.begin(), matrices.end());
    draw.colors.assign(colors.begin(), colors.end());
    draw.renderQueue = material->renderQueue;
    return true;
}

void RenderSystem::Render(Scene& scene) {
    if (!_backend) {
        _instancedCount = 0;
        return;
    }
    _backend->DrawFrame(BuildFrame(scene));
    // The draws were for this frame only; their buffers stay for the next frame's.
    _instancedCount = 0;
    _frame.instanced = {};
}

}  // namespace tessellon
