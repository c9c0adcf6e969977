#pragma once

#include <cstdint>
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
//
// The render system keeps its draw lists from frame to frame: everything that changes what is
// drawn goes through this class's setters, the filter's mesh slot or the transform, which tell
// it. A material's own values (colour, render queue) may be changed in place at any time.
class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    explicit MeshRenderer(std::shared_ptr<Material> material) { SetSharedMaterial(material); }
    ~MeshRenderer() override;

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const {
        return _sharedMaterials;
    }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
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
    friend class MeshFilter;
    // Something that decides which lists this renderer is in changed (mesh, materials).
    void DrawListsChanged();
    // Only the values drawn changed (the property block).
    void ValuesChanged();

    std::vector<std::shared_ptr<Material>> _sharedMaterials;
    std::shared_ptr<Material> _instanceMaterial;
    MaterialPropertyBlock _propertyBlock;
    mutable Handle<MeshFilter> _meshFilter;
    RenderSystem* _system = nullptr;
    std::uint32_t _record = 0;
};

}  // namespace tessellon
