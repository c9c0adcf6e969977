#include "platform/render/mesh_renderer.h"

#include <utility>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/render_system.h"

namespace tessellon {

MeshRenderer::~MeshRenderer() {
    if (_system) _system->Unregister(*this);
}

std::shared_ptr<Material> MeshRenderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    sharedMaterials.assign(1, std::move(material));
}

Material& MeshRenderer::material() {
    std::shared_ptr<Material> current = sharedMaterial();
    if (!_instanceMaterial || current != _instanceMaterial) {
        _instanceMaterial = current ? current->Copy() : std::make_shared<Material>();
        if (sharedMaterials.empty()) {
            sharedMaterials.push_back(_instanceMaterial);
        } else {
            sharedMaterials.front() = _instanceMaterial;
        }
    }
    return *_instanceMaterial;
}

void MeshRenderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
    _propertyBlock = block;
}

void MeshRenderer::GetPropertyBlock(MaterialPropertyBlock& block) const {
    block = _propertyBlock;
}

MeshFilter* MeshRenderer::meshFilter() const {
    MeshFilter* filter = _meshFilter.Get();
    if (!filter || filter->gameObject().destroyPending()) {
        filter = gameObject().GetComponent<MeshFilter>();
        _meshFilter = Handle<MeshFilter>(filter);
    }
    return filter;
}

void MeshRenderer::OnEnable() {
    // Only an existing system: adding one here could happen inside another system's frame hook
    // (a template copied while room events are delivered), where the scene is walking its
    // systems. A system made later picks up the renderers enabled before it.
    if (auto* system = scene().GetSystem<RenderSystem>()) system->Register(*this);
}

void MeshRenderer::OnDisable() {
    if (_system) _system->Unregister(*this);
}

}  // namespace tessellon
