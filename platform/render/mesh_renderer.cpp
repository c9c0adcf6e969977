#include "platform/render/mesh_renderer.h"

#include <utility>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/render_system.h"

namespace tessellon {

MeshSlot& MeshSlot::operator=(std::shared_ptr<const Mesh> mesh) {
    if (mesh == _mesh) return *this;
    _mesh = std::move(mesh);
    if (_owner) _owner->MeshChanged();
    return *this;
}

MeshFilter::~MeshFilter() {
    // The renderer stops drawing this filter's mesh; it looks for another filter later.
    if (_renderer && _renderer->_system) _renderer->_system->FilterDestroyed(*_renderer, *this);
}

void MeshFilter::Awake() {
    // A renderer added before its filter found nothing to draw; it draws this one now.
    if (auto* renderer = gameObject().GetComponent<MeshRenderer>()) renderer->DrawListsChanged();
}

void MeshFilter::MeshChanged() {
    if (_renderer) _renderer->DrawListsChanged();
}

MeshRenderer::~MeshRenderer() {
    if (_system) _system->Unregister(*this);
}

std::shared_ptr<Material> MeshRenderer::sharedMaterial() const {
    return _sharedMaterials.empty() ? nullptr : _sharedMaterials.front();
}

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    _sharedMaterials = std::move(materials);
    DrawListsChanged();
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    _sharedMaterials.assign(1, std::move(material));
    DrawListsChanged();
}

Material& MeshRenderer::material() {
    std::shared_ptr<Material> current = sharedMaterial();
    if (!_instanceMaterial || current != _instanceMaterial) {
        _instanceMaterial = current ? current->Copy() : std::make_shared<Material>();
        if (_sharedMaterials.empty()) {
            _sharedMaterials.push_back(_instanceMaterial);
        } else {
            _sharedMaterials.front() = _instanceMaterial;
        }
        DrawListsChanged();
    }
    return *_instanceMaterial;
}

void MeshRenderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
    _propertyBlock = block;
    ValuesChanged();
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

void MeshRenderer::DrawListsChanged() {
    if (_system) _system->MarkChanged(*this, true);
}

void MeshRenderer::ValuesChanged() {
    if (_system) _system->MarkChanged(*this, false);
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
