/*
 * Keeps template factories and assets in maps keyed by string; lookups take a string_view without
 * building a string, because the maps compare with std::less<>.
 */
#include "platform/engine/resources.h"

namespace tessellon {

void Resources::AddTemplate(std::string name, TemplateFactory factory) {
    _templates[std::move(name)] = std::move(factory);
}

const Resources::TemplateFactory* Resources::FindTemplate(std::string_view name) const {
    auto it = _templates.find(name);
    return it == _templates.end() ? nullptr : &it->second;
}

std::vector<std::string> Resources::TemplateNames() const {
    std::vector<std::string> names;
    names.reserve(_templates.size());
    for (const auto& [name, factory] : _templates) names.push_back(name);
    return names;
}

void Resources::Remove(std::string_view path) {
    // Drops just the map's reference; holders of the shared_ptr keep the asset alive.
    auto it = _assets.find(path);
    if (it != _assets.end()) _assets.erase(it);
}

}  // namespace tessellon
