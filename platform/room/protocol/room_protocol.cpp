#include "platform/room/protocol/room_protocol.h"

namespace tessellon {
namespace {

// Every kind byte's row, filled from both tables.
constexpr std::array<const MessageInfo*, 256> RowsByKind = [] {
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
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool HasAscendingIds(const ModelState& state) {
    for (std::size_t i = 1; i < state.size(); ++i) {
        if (state[i - 1].spec.id >= state[i].spec.id) return false;
    }
    return true;
}

bool IsValidModelScope(std::uint8_t raw) {
    return raw == static_cast<std::uint8_t>(ModelScope::Scene) ||
           raw == static_cast<std::uint8_t>(ModelScope::Object);
}

bool IsUsableRotation(const glm::quat& q) {
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return lengthSquared > 1e-6f && lengthSquared < 1e6f;
}

bool IsValidRefusalReason(std::uint8_t raw) {
    return raw >= static_cast<std::uint8_t>(RefusalReason::WrongVersion) &&
           raw <= static_cast<std::uint8_t>(RefusalReason::AlreadyJoined);
}

}  // namespace tessellon
