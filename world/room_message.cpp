/*
 * Turns room messages into bytes and back. Encode writes the JSON, counts its UTF-16 units and
 * puts that count and an "@" in front; Decode takes this apart in stages and returns at the first
 * check that fails, with the reason. Both count with Utf16Length, which also serves Decode as its
 * UTF-8 check.
 */
#include "world/room_message.h"

#include <charconv>
#include <limits>

#include "platform/engine/json.h"

namespace tessellon::RoomMessage {

// Reads one code point at a time: the lead byte gives the sequence's length and first bits, and
// each following byte adds six more. The bytes C3 A9 give 3, then 3 * 64 + 41 = 233 (U+00E9),
// which counts as one unit.
std::optional<std::size_t> Utf16Length(std::string_view text) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        // Stops a sequence cut off by the end of the text before the loop below would read past
        // it.
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Least holds the smallest point that needs each length. The bytes C0 80 decode to 0,
        // which is below 0x80, so they are refused.
        if (point < Least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        // Points from U+10000 up take a surrogate pair in UTF-16, so a four-byte sequence counts
        // as two units.
        units += point >= 0x10000 ? 2 : 1;
        i += length;
    }
    return units;
}

std::vector<std::uint8_t> Encode(const RPCMessage& message) {
    const std::string json = ToJson(message);
    // Falls back to the byte count when the JSON is not valid UTF-8, a text that Decode refuses.
    const std::size_t units = Utf16Length(json).value_or(json.size());
    const std::string text = std::to_string(units) + "@" + json;
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

Decoded Decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > MaxBytes) {
        return {std::nullopt, "a room message of " + std::to_string(bytes.size()) +
                                  " bytes is larger than " + std::to_string(MaxBytes)};
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!Utf16Length(text)) return {std::nullopt, "the room message is not UTF-8"};
    // The first "@" ends the length; later ones belong to the JSON, where a string may contain
    // them.
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return {std::nullopt, "the room message has no \"@\""};
    const std::string_view digits = text.substr(0, at);
    std::int32_t length = -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // from_chars stops quietly at the first character it cannot use, so comparing end refuses
    // "12x". It also accepts a minus sign, which is refused here so that the length is never
    // negative when it is cast below. A number too large for 32 bits comes back as an error in ec.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        digits.front() == '-' || digits.front() == '+') {
        return {std::nullopt, "the room message's length \"" + std::string(digits.substr(0, 16)) +
                                  "\" is not a number"};
    }
    const std::string_view json = text.substr(at + 1);
    // The whole text has passed the UTF-8 check and "@" is a single byte, so the rest is valid
    // too. "2@{}" counts 2 units and goes on to the JSON reader, while "3@{}" is refused.
    const std::size_t units = Utf16Length(json).value_or(0);
    if (static_cast<std::size_t>(length) != units) {
        return {std::nullopt, "the room message says " + std::to_string(length) +
                                  " characters but carries " + std::to_string(units)};
    }
    auto message = FromJson<RPCMessage>(json);
    if (!message) return {std::nullopt, "the room message does not read: " + message.Error()};
    return {std::move(message).Value(), {}};
}

}  // namespace tessellon::RoomMessage
