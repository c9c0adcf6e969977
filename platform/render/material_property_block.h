#pragma once

#include <optional>
#include <string_view>

#include <glm/vec4.hpp>

#include "platform/engine/color.h"
#include "platform/render/shader_properties.h"

namespace tessellon {

// Shader values for one renderer that override its material's values of the same name without
// copying the material, so that objects of different colours still share one material (and can
// be drawn together). The bricks use "_Color" and "_TexOffset". A plain value.
class MaterialPropertyBlock {
public:
    void SetColor(int id, const Color& value) { _properties.SetColor(id, value); }
    void SetColor(std::string_view name, const Color& value) {
        SetColor(ShaderProperty::PropertyToID(name), value);
    }
    void SetVector(int id, const glm::vec4& value) { _properties.SetVector(id, value); }
    void SetVector(std::string_view name, const glm::vec4& value) {
        SetVector(ShaderProperty::PropertyToID(name), value);
    }
    void SetFloat(int id, float value) { _properties.SetFloat(id, value); }
    void SetFloat(std::string_view name, float value) {
        SetFloat(ShaderProperty::PropertyToID(name), value);
    }

    std::optional<Color> GetColor(int id) const { return _properties.GetColor(id); }
    std::optional<Color> GetColor(std::string_view name) const {
        return GetColor(ShaderProperty::PropertyToID(name));
    }
    std::optional<glm::vec4> GetVector(int id) const { return _properties.GetVector(id); }
    std::optional<glm::vec4> GetVector(std::string_view name) const {
        return GetVector(ShaderProperty::PropertyToID(name));
    }
    std::optional<float> GetFloat(int id) const { return _properties.GetFloat(id); }
    bool HasProperty(int id) const { return _properties.Has(id); }

    bool isEmpty() const { return _properties.Empty(); }
    void Clear() { _properties.Clear(); }
    const ShaderProperties& properties() const { return _properties; }

    friend bool operator==(const MaterialPropertyBlock&, const MaterialPropertyBlock&) = default;

private:
    ShaderProperties _properties;
};

}  // namespace tessellon
