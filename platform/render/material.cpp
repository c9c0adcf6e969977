/*
 * Builds a material from its two names and reads its main colour, with white as the fallback.
 */
#include "platform/render/material.h"

#include <utility>

namespace tessellon {

Material::Material(std::string name_, std::string shader_)
    : name(std::move(name_)), shader(std::move(shader_)) {}

Color Material::color() const {
    return _properties.GetColor(ShaderProperty::Color()).value_or(tessellon::Color::White());
}

}  // namespace tessellon
