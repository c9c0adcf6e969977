/*
 * Builds a packet by appending to one byte vector, in the layout that WireReader takes apart.
 * Signed numbers and floats are written as the bits of the unsigned type of their size, and
 * vectors as consecutive floats.
 */
#include "platform/room/protocol/wire_writer.h"

#include <array>
#include <bit>
#include <cstring>

namespace tessellon {

namespace {

// One capacity check per number rather than one per byte.
template <class T>
void AppendLittleEndian(std::vector<std::uint8_t>& bytes, T value) {
    std::array<std::uint8_t, sizeof(T)> out;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // The cast keeps the low eight bits of each shift: 513 (0x0201) becomes 01 02.
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    bytes.insert(bytes.end(), out.begin(), out.end());
}

}  // namespace

void WireWriter::U16(std::uint16_t value) {
    AppendLittleEndian(_bytes, value);
}

void WireWriter::U32(std::uint32_t value) {
    AppendLittleEndian(_bytes, value);
}

void WireWriter::U64(std::uint64_t value) {
    AppendLittleEndian(_bytes, value);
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

// Member order here must match WireReader::Quat, whatever order glm stores them in.
void WireWriter::Quat(const glm::quat& value) {
    F32(value.x);
    F32(value.y);
    F32(value.z);
    F32(value.w);
}

void WireWriter::Text(std::string_view text) {
    // The prefix counts bytes, not characters, and must fit in 32 bits.
    U32(static_cast<std::uint32_t>(text.size()));
    _bytes.insert(_bytes.end(), text.begin(), text.end());
}

void WireWriter::Bytes(std::span<const std::uint8_t> bytes) {
    U32(static_cast<std::uint32_t>(bytes.size()));
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

}  // namespace tessellon
