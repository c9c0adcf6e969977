#include "platform/room/protocol/wire_writer.h"

#include <bit>
#include <cstring>

namespace tessellon {

void WireWriter::U16(std::uint16_t value) {
    _bytes.push_back(static_cast<std::uint8_t>(value));
    _bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void WireWriter::U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        _bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void WireWriter::U64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        _bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void WireWriter::F32(float value) {
    U32(std::bit_cast<std::uint32_t>(value));
}

void WireWriter::F64(double value) {
    U64(std::bit_cast<std::uint64_t>(value));
}

void WireWriter::Vec3(const glm::vec3& value) {
    F32(value.x);
    F32(value.y);
    F32(value.z);
}

void WireWriter::Quat(const glm::quat& value) {
    F32(value.x);
    F32(value.y);
    F32(value.z);
    F32(value.w);
}

void WireWriter::Text(std::string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    _bytes.insert(_bytes.end(), text.begin(), text.end());
}

void WireWriter::Bytes(std::span<const std::uint8_t> bytes) {
    U32(static_cast<std::uint32_t>(bytes.size()));
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

}  // namespace tessellon
