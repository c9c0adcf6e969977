/*
 * Keeps layer names in one process-wide table and translates between index, name and bit mask. No
 * lock guards the table, so renaming must not overlap lookups on other threads.
 */
#include "platform/engine/layers.h"

namespace tessellon {

std::array<std::string, Layers::Count>& Layers::Table() {
    // The engine's built-in layers; the project names its own with SetName.
    static std::array<std::string, Count> table = {"Default", "TransparentFX", "Ignore Raycast",
                                                   "",        "Water",         "UI"};
    return table;
}

int Layers::NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    const auto& table = Table();
    for (int i = 0; i < Count; ++i) {
        if (table[i] == name) return i;
    }
    return -1;
}

const std::string& Layers::LayerToName(int layer) {
    static const std::string empty;
    if (layer < 0 || layer >= Count) return empty;
    return Table()[layer];
}

void Layers::SetName(int layer, std::string name) {
    if (layer < 0 || layer >= Count) return;
    Table()[layer] = std::move(name);
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    // "Water" is 4 and "UI" is 5 by default, giving 16 | 32 = 48.
    for (auto name : names) mask |= Bit(NameToLayer(name));
    return mask;
}

}  // namespace tessellon
