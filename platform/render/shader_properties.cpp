/*
 * Keeps one process-wide table that gives each shader value name a small integer id, and lets
 * property sets store and find values by that id. Ids are handed out in order of first use and are
 * never released, so an id doubles as an index into the list of names. A property set holds at
 * most one entry per id, which both lookup and comparison rely on.
 */
#include "platform/render/shader_properties.h"

#include <map>
#include <mutex>

namespace tessellon {
namespace {

struct PropertyNames {
    std::mutex mutex;
    // The transparent comparator lets a string_view be looked up without building a string first.
    std::map<std::string, int, std::less<>> ids;
    std::vector<std::string> names;
};

PropertyNames& Names() {
    static PropertyNames names;
    return names;
}

}  // namespace

int ShaderProperty::PropertyToID(std::string_view name) {
    PropertyNames& table = Names();
    // Held across both lookup and insertion, so two threads asking for the same new name cannot
    // create two ids.
    std::lock_guard lock(table.mutex);
    auto it = table.ids.find(name);
    if (it != table.ids.end()) return it->second;
    const int id = static_cast<int>(table.names.size());
    table.names.emplace_back(name);
    table.ids.emplace(std::string(name), id);
    return id;
}

std::string ShaderProperty::NameOf(int id) {
    PropertyNames& table = Names();
    std::lock_guard lock(table.mutex);
    if (id < 0 || id >= static_cast<int>(table.names.size())) return {};
    // Returned as a copy, since a later insertion may reallocate the list once the lock is gone.
    return table.names[static_cast<std::size_t>(id)];
}

int ShaderProperty::Color() {
    static const int id = PropertyToID(ColorName);
    return id;
}

int ShaderProperty::TexOffset() {
    static const int id = PropertyToID(TexOffsetName);
    return id;
}

void ShaderProperties::Set(int id, Kind kind, const glm::vec4& value) {
    for (Entry& entry : _entries) {
        if (entry.id == id) {
            entry.kind = kind;
            entry.value = value;
            return;
        }
    }
    _entries.push_back({id, kind, value});
}

const ShaderProperties::Entry* ShaderProperties::Find(int id) const {
    for (const Entry& entry : _entries) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// The stored kind is not checked: a vector (0.25, 0.5, 0, 0) reads as 0.25.
std::optional<float> ShaderProperties::GetFloat(int id) const {
    const Entry* entry = Find(id);
    if (!entry) return std::nullopt;
    return entry->value.x;
}

std::optional<glm::vec4> ShaderProperties::GetVector(int id) const {
    const Entry* entry = Find(id);
    if (!entry) return std::nullopt;
    return entry->value;
}

std::optional<Color> ShaderProperties::GetColor(int id) const {
    const Entry* entry = Find(id);
    if (!entry) return std::nullopt;
    return tessellon::Color(entry->value);
}

// Entry order does not matter. With equal sizes and unique ids, checking one direction is enough.
bool operator==(const ShaderProperties& a, const ShaderProperties& b) {
    if (a._entries.size() != b._entries.size()) return false;
    for (const auto& entry : a._entries) {
        const auto* other = b.Find(entry.id);
        if (!other || other->kind != entry.kind || other->value != entry.value) return false;
    }
    return true;
}

}  // namespace tessellon
