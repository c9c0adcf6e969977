#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessellon {

// The 32 named layers of the project. Index 0 is "Default"; unnamed layers have an empty name.
// The table is process-wide and set up once by the program (before the scene is composed).
class Layers {
public:
    static constexpr int Count = 32;

    // -1 for an unknown name.
    static int NameToLayer(std::string_view name);
    static const std::string& LayerToName(int layer);
    static void SetName(int layer, std::string name);

    // The mask with the bits of the named layers; unknown names add nothing.
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
    static constexpr uint32_t Bit(int layer) {
        return layer >= 0 && layer < Count ? 1u << layer : 0u;
    }

private:
    static std::array<std::string, Count>& Table();
};

}  // namespace tessellon
