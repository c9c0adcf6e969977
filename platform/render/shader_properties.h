#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/engine/color.h"

namespace tessellon {

// Names of shader values turned into small integer ids once, so that per-object values are set
// and read without string compares. The same name always gives the same id in this process.
// Thread-safe.
class ShaderProperty {
public:
    static constexpr std::string_view ColorName = "_Color";
    static constexpr std::string_view TexOffsetName = "_TexOffset";

    static int PropertyToID(std::string_view name);
    // The name of an id from PropertyToID; empty for any other number.
    static std::string NameOf(int id);

    // The ids of "_Color" and "_TexOffset".
    static int Color();
    static int TexOffset();
};

// A small set of named shader values (floats, vectors, colours), as a material or a property
// block carries them. Few entries, so a flat list; setting a name again replaces its value.
class ShaderProperties {
public:
    enum class Kind { Float, Vector, Color };

    struct Entry {
        int id;
        Kind kind;
        glm::vec4 value;
    };

    void Set(int id, Kind kind, const glm::vec4& value);
    const Entry* Find(int id) const;
    bool Has(int id) const { return Find(id) != nullptr; }
    void Clear() { _entries.clear(); }
    bool Empty() const { return _entries.empty(); }
    const std::vector<Entry>& entries() const { return _entries; }

    void SetFloat(int id, float value) { Set(id, Kind::Float, {value, 0.0f, 0.0f, 0.0f}); }
    void SetVector(int id, const glm::vec4& value) { Set(id, Kind::Vector, value); }
    void SetColor(int id, const tessellon::Color& value) { Set(id, Kind::Color, value.ToVec4()); }
    std::optional<float> GetFloat(int id) const;
    std::optional<glm::vec4> GetVector(int id) const;
    std::optional<tessellon::Color> GetColor(int id) const;

    friend bool operator==(const ShaderProperties& a, const ShaderProperties& b);

private:
    std::vector<Entry> _entries;
};

}  // namespace tessellon
