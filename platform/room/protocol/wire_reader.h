#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace tessellon {

// Reads little-endian values from a received packet without ever reading past its end.
// The first failure is sticky: later reads return zeros and Ok() stays false, so a decoder can
// read a whole message and check once. Error() names the first thing that was wrong.
// Floats that are not finite and texts that are not valid UTF-8 count as failures: nothing
// that reaches a room may carry them.
class WireReader {
public:
    explicit WireReader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32();
    double F64();
    glm::vec3 Vec3();
    glm::quat Quat();
    // A length-prefixed UTF-8 text of at most maxBytes bytes.
    std::string Text(std::size_t maxBytes);
    // A length-prefixed byte block of at most maxBytes bytes.
    std::vector<std::uint8_t> Bytes(std::size_t maxBytes);
    // The rest of the packet without a length prefix.
    std::span<const std::uint8_t> Rest();

    // Marks the message as malformed (for checks a decoder makes itself).
    void Fail(const char* why);

    bool Ok() const { return _error == nullptr; }
    bool AtEnd() const { return _position == _bytes.size(); }
    // Bytes read so far; never more than the packet holds.
    std::size_t Position() const { return _position; }
    std::size_t Remaining() const { return _bytes.size() - _position; }
    const char* Error() const { return _error ? _error : ""; }

private:
    bool Take(std::size_t count, const char* what);

    std::span<const std::uint8_t> _bytes;
    std::size_t _position = 0;
    const char* _error = nullptr;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::span<const std::uint8_t> bytes);

}  // namespace tessellon
