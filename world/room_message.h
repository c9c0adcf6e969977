#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/brick.h"

namespace tessellon {

// The body of a room message: "create" for a new placed brick ("destroy" is a known value that
// nothing sends or acts on).
struct RPCMessage {
    std::string type;
    Brick brick;

    template <class V>
    void Fields(V& v) {
        v("type", type);
        v("brick", brick);
    }
};

// The wire form of room messages: the message's JSON text (keys "type" and "brick" in that
// order), preceded by its length in UTF-16 code units in plain decimal and "@" (the format
// "{0}@{1}"), as UTF-8 bytes.
namespace RoomMessage {

// Room messages larger than this are refused unread: a brick record is a few hundred bytes.
inline constexpr std::size_t MaxBytes = 16 * 1024;

std::vector<std::uint8_t> Encode(const RPCMessage& message);

struct Decoded {
    std::optional<RPCMessage> message;
    std::string error;  // set when message is empty
};
// Refuses, with the reason, bytes that are not UTF-8, have no "@", a length that is not a
// plain decimal or does not match the text after the "@" exactly, or JSON that does not read as
// a message.
Decoded Decode(std::span<const std::uint8_t> bytes);

// The length of a UTF-8 text in UTF-16 code units; none when it is not valid UTF-8.
std::optional<std::size_t> Utf16Length(std::string_view utf8);

}  // namespace RoomMessage
}  // namespace tessellon
