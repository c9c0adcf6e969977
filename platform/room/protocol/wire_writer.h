#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

// Appends little-endian values to a growing byte buffer. Texts and byte blocks carry a 32-bit
// length prefix. Writing never fails; the reader on the other side enforces the limits.
class WireWriter {
public:
    WireWriter() = default;
    // Starts with room for this many bytes, so that a message of about that size is written
    // without growing the buffer.
    explicit WireWriter(std::size_t capacity) { _bytes.reserve(capacity); }

    void U8(std::uint8_t value) { _bytes.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void U64(std::uint64_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value);
    void F64(double value);
    void Vec3(const glm::vec3& value);
    // x, y, z, w.
    void Quat(const glm::quat& value);
    void Text(std::string_view text);
    void Bytes(std::span<const std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Data() const { return _bytes; }
    std::vector<std::uint8_t> Take() { return std::move(_bytes); }
    std::size_t Size() const { return _bytes.size(); }

private:
    std::vector<std::uint8_t> _bytes;
};

}  // namespace tessellon
