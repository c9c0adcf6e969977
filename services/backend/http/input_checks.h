#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellon {

// Shapes of the values the clients send. Each parser accepts the whole text or nothing.

// 36 characters, lower-case hex digits in groups of 8-4-4-4-12 with hyphens.
bool IsBrickUuid(std::string_view text);
// The device identifier in lower case: 8 to 64 of a-z, 0-9, '-' and '_' (the first 8 are the
// short id that names room owners).
bool IsUserId(std::string_view text);
// 6 or 8 decimal digits.
bool IsRoomCode(std::string_view text);
// "MAJOR.MINOR" in decimal digits, for example "0.2".
bool IsMinorVersion(std::string_view text);

// A finite number in the invariant general format ("-1.5", "2E-05"); nothing else.
std::optional<float> ParseFiniteFloat(std::string_view text);
std::optional<double> ParseFiniteDouble(std::string_view text);
std::optional<std::int32_t> ParseInt32(std::string_view text);
// "True"/"False" as the client writes them; also "true"/"false", "1"/"0".
std::optional<bool> ParseBool(std::string_view text);

struct RoomServiceName {
    std::string minorVersion;
    std::string code;
};
// "v" + minor version + "-" + room code, for example "v0.2-123456".
std::optional<RoomServiceName> ParseRoomServiceName(std::string_view text);
std::string MakeRoomServiceName(std::string_view minorVersion, std::string_view code);

// Valid UTF-8 without control characters (tabs and line breaks allowed when multiLine).
bool IsCleanText(std::string_view text, bool multiLine);

}  // namespace tessellon
