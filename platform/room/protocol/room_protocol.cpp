/*
 * Finds a message's description by its kind byte through a table built at compile time, and checks
 * names used in the protocol.
 */
#include "platform/room/protocol/room_protocol.h"

namespace tessellon {
namespace {

// Every kind byte's row, filled from both tables.
constexpr std::array<const MessageInfo*, 256> RowsByKind = [] {
    // Starts all null, so a kind in neither table stays null. With 256 entries, no std::uint8_t
    // index can be out of range.
    std::array<const MessageInfo*, 256> rows{};
    for (const auto& info : ClientMessageInfo) rows[static_cast<std::uint8_t>(info.kind)] = &info;
    for (const auto& info : ServerMessageInfo) rows[static_cast<std::uint8_t>(info.kind)] = &info;
    return rows;
}();

}  // namespace

const MessageInfo* FindMessage(std::uint8_t kind) {
    return RowsByKind[kind];
}

const char* MessageKindName(std::uint8_t kind) {
    const MessageInfo* info = RowsByKind[kind];
    return info != nullptr ? info->name : "unknown";
}

const char* DescribeState(ConnectionState state) {
    return state == ConnectionState::BeforeJoin ? "before joining a room" : "after joining a room";
}

bool IsValidRoomName(std::string_view name, std::size_t maxNameBytes) {
    if (name.empty() || name.size() > maxNameBytes) return false;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    if (!IsValidUtf8(bytes)) return false;
    for (const std::uint8_t c : bytes) {
        // Bytes of a multi-byte UTF-8 character are 0x80 or above, so this test never hits part of
        // one.
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace tessellon
