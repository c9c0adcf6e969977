/*
 * Turns the bytes of one packet into numbers, vectors, texts and byte blocks, moving a single
 * position forward through a span it does not own. Reads of fixed-size numbers and length-prefixed
 * data pass through Take, which checks the length left before a byte is touched; floats and
 * vectors are built on those reads. The shared error makes Take refuse once it is set, so the
 * position then stands still. IsValidUtf8 uses none of this state and is run by Text before it
 * copies.
 */
#include "platform/room/protocol/wire_reader.h"

#include <bit>
#include <cmath>

namespace tessellon {

// Only checks that count bytes are left; the caller advances _position once it has used them.
// Comparing with Remaining() avoids a sum of position and count, which could wrap.
bool WireReader::Take(std::size_t count, const char* what) {
    if (_error) return false;
    if (Remaining() < count) {
        _error = what;
        return false;
    }
    return true;
}

// Keeps the pointer rather than a copy, so the text must outlive the reader, as a string literal
// does.
void WireReader::Fail(const char* why) {
    if (!_error) _error = why;
}

std::uint8_t WireReader::U8() {
    if (!Take(1, "packet ends inside a byte")) return 0;
    return _bytes[_position++];
}

std::uint16_t WireReader::U16() {
    if (!Take(2, "packet ends inside a 16-bit number")) return 0;
    // The low byte comes first: bytes 01 02 give 1 | (2 << 8) = 513.
    const auto value = static_cast<std::uint16_t>(_bytes[_position] | (_bytes[_position + 1] << 8));
    _position += 2;
    return value;
}

std::uint32_t WireReader::U32() {
    if (!Take(4, "packet ends inside a 32-bit number")) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(_bytes[_position + i]) << (8 * i);
    _position += 4;
    return value;
}

std::uint64_t WireReader::U64() {
    if (!Take(8, "packet ends inside a 64-bit number")) return 0;
    std::uint64_t value = 0;
    // Each byte is widened before the shift, because a plain byte promotes to int, which is too
    // narrow for shifts of 32 and more.
    for (int i = 0; i < 8; ++i)
        value |= static_cast<std::uint64_t>(_bytes[_position + i]) << (8 * i);
    _position += 8;
    return value;
}

float WireReader::F32() {
    // After a failed U32 the bits are zero, which is a finite 0.0f, so the earlier error stands.
    const float value = std::bit_cast<float>(U32());
    if (!std::isfinite(value)) {
        Fail("number is not finite");
        return 0.0f;
    }
    return value;
}

double WireReader::F64() {
    const double value = std::bit_cast<double>(U64());
    if (!std::isfinite(value)) {
        Fail("number is not finite");
        return 0.0;
    }
    return value;
}

glm::vec3 WireReader::Vec3() {
    const float x = F32();
    const float y = F32();
    const float z = F32();
    return {x, y, z};
}

// The wire order is x, y, z, w but the glm constructor takes w first. The named locals fix the
// reading order, which call arguments would not.
glm::quat WireReader::Quat() {
    const float x = F32();
    const float y = F32();
    const float z = F32();
    const float w = F32();
    return glm::quat(w, x, y, z);
}

std::string WireReader::Text(std::size_t maxBytes) {
    const std::uint32_t length = U32();
    if (!Ok()) return {};
    // The cap is tested before Take, so an oversized length is reported as such even when the
    // packet is also too short.
    if (length > maxBytes) {
        Fail("text is longer than allowed");
        return {};
    }
    if (!Take(length, "packet ends inside a text")) return {};
    const auto bytes = _bytes.subspan(_position, length);
    if (!IsValidUtf8(bytes)) {
        Fail("text is not valid UTF-8");
        return {};
    }
    _position += length;
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<std::uint8_t> WireReader::Bytes(std::size_t maxBytes) {
    const std::uint32_t length = U32();
    if (!Ok()) return {};
    if (length > maxBytes) {
        Fail("byte block is longer than allowed");
        return {};
    }
    if (!Take(length, "packet ends inside a byte block")) return {};
    std::vector<std::uint8_t> out(_bytes.begin() + static_cast<std::ptrdiff_t>(_position),
                                  _bytes.begin() + static_cast<std::ptrdiff_t>(_position + length));
    _position += length;
    return out;
}

// The result is a view into the packet, valid only as long as the packet's bytes are.
std::span<const std::uint8_t> WireReader::Rest() {
    if (_error) return {};
    auto rest = _bytes.subspan(_position);
    _position = _bytes.size();
    return rest;
}

bool IsValidUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t codePoint = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // With 2 bytes in all, a three-byte lead at index 0 gives 0 + 2 >= 2 and is refused before
        // bytes[2] is read.
        if (i + extra >= bytes.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const std::uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t MinimumForLength[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms: C1 BF decodes to 0x7F, below the 0x80 that two bytes must reach.
        if (codePoint < MinimumForLength[extra]) return false;
        if (codePoint > 0x10FFFF) return false;
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace tessellon
