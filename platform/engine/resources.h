#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace tessellon {

class GameObject;

// Templates (named factories of object trees) and assets by path. Survives scene reloads: it
// belongs to the program, not to the scene's objects.
class Resources {
public:
    // Builds a copy's object tree under `root` (already created, named after the template):
    // components, children, fields and the root's local pose.
    using TemplateFactory = std::function<void(GameObject& root)>;

    void AddTemplate(std::string name, TemplateFactory factory);
    const TemplateFactory* FindTemplate(std::string_view name) const;
    bool HasTemplate(std::string_view name) const { return FindTemplate(name) != nullptr; }
    std::vector<std::string> TemplateNames() const;

    // Assets are shared and immutable once added; adding under an existing path replaces it.
    template <class T>
    void Add(std::string path, std::shared_ptr<const T> asset) {
        _assets.insert_or_assign(std::move(path),
                                 Entry{std::type_index(typeid(T)), std::move(asset)});
    }

    // The asset at `path` if it exists and has type T, else null.
    template <class T>
    std::shared_ptr<const T> Load(std::string_view path) const {
        auto it = _assets.find(path);
        if (it == _assets.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<const T>(it->second.asset);
    }

    bool Has(std::string_view path) const { return _assets.find(path) != _assets.end(); }
    void Remove(std::string_view path);

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<const void> asset;
    };
    std::map<std::string, TemplateFactory, std::less<>> _templates;
    std::map<std::string, Entry, std::less<>> _assets;
};

}  // namespace tessellon
