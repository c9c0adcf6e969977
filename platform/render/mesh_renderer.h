#pragma once

#include <memory>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/render/material.h"
#include "platform/render/material_property_block.h"
#include "platform/render/mesh_filter.h"

namespace tessellon {

class RenderSystem;

// Draws the mesh of the object's MeshFilter with its materials while it is enabled and its object
// is active in the hierarchy (the "enabled flag" is Component::SetEnabled). Sub-mesh i is drawn
// with material i; sub-meshes without a material, and null materials, are not drawn. A property
// block overrides material values for this renderer only.
class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    explicit MeshRenderer(std::shared_ptr<Material> material) { SetSharedMaterial(material); }
    ~MeshRenderer() override;

    std::vector<std::shared_ptr<Material>> sharedMaterials;

    // The first material, or null.
    std::shared_ptr<Material> sharedMaterial() const;
    // Makes this the only material.
    void SetSharedMaterial(std::shared_ptr<Material> material);

    // This renderer's own copy of its first material, made on first use from the shared one (or
    // a new material when there is none) and then kept as the first shared material, so later
    // changes through it show on this renderer only.
    Material& material();

    void SetPropertyBlock(const MaterialPropertyBlock& block);
    // Copies the block into `block` (empty when none was set).
    void GetPropertyBlock(MaterialPropertyBlock& block) const;
    bool HasPropertyBlock() const { return !_propertyBlock.isEmpty(); }
    // The block that applies when drawing, or null.
    const MaterialPropertyBlock* propertyBlock() const {
        return _propertyBlock.isEmpty() ? nullptr : &_propertyBlock;
    }

    // The MeshFilter on the same object, or null.
    MeshFilter* meshFilter() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;

    std::shared_ptr<Material> _instanceMaterial;
    MaterialPropertyBlock _propertyBlock;
    mutable Handle<MeshFilter> _meshFilter;
    RenderSystem* _system = nullptr;
    std::size_t _registryIndex = 0;
};

}  // namespace tessellon
