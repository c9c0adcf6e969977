#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "platform/engine/color.h"
#include "platform/render/shader_properties.h"

namespace tessellon {

// How a surface is drawn: a shader name, a render-queue number and shader values. Materials are
// shared between renderers through shared_ptr; copying one (the copy constructor, or Copy) makes
// an independent material with the same values that can then be changed on its own. Lower
// render-queue numbers are drawn first; within one queue the back end keeps submission order.
class Material {
public:
    // The queue of ordinary opaque geometry.
    static constexpr int GeometryQueue = 2000;

    explicit Material(std::string name = {}, std::string shader = "Standard");
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    // A new shared material with this one's values.
    std::shared_ptr<Material> Copy() const { return std::make_shared<Material>(*this); }

    std::string name;
    std::string shader;
    int renderQueue = GeometryQueue;
    // Whether the back end may draw many objects with this material in one instanced call.
    bool enableInstancing = false;

    // The main colour ("_Color"); white when never set.
    tessellon::Color color() const;
    void SetColor(const tessellon::Color& value) { SetColor(ShaderProperty::Color(), value); }

    void SetColor(std::string_view propertyName, const tessellon::Color& value) {
        SetColor(ShaderProperty::PropertyToID(propertyName), value);
    }
    void SetColor(int id, const tessellon::Color& value) { _properties.SetColor(id, value); }
    void SetVector(int id, const glm::vec4& value) { _properties.SetVector(id, value); }
    void SetFloat(int id, float value) { _properties.SetFloat(id, value); }
    bool HasProperty(int id) const { return _properties.Has(id); }
    const ShaderProperties& properties() const { return _properties; }

private:
    ShaderProperties _properties;
};

}  // namespace tessellon
