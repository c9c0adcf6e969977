#pragma once

#include <random>
#include <string>
#include <string_view>

namespace tessellon {

// How room codes are typed, shown and named for the room service.
namespace RoomCodes {

inline constexpr size_t MaxLength = 8;

// A code a room can have: 6 or 8 decimal digits.
bool IsJoinable(std::string_view code);

// "v" + minor version + "-", e.g. "v0.2-" for release 0.2.40.
std::string RoomPrefix(std::string_view releaseVersion);

// The code padded on the right with "_" up to 8 characters.
std::string PadRoomNameWithUnderscores(std::string_view code);
// The padded code in four monospaced pairs: "<mspace=0.6em>12 34 __ __</mspace>".
std::string FormatRoomName(std::string_view code);
// Pairs without padding: "12 34 56", "12 34 56 78", "12 34 56 7".
std::string FormatRoomNameAnyLenNoMono(std::string_view code);

// The number pad: "0".."9" append (up to 8 characters), "<" removes the last character.
// Returns whether the code changed.
bool PressNumberKey(std::string& code, std::string_view key);

// A uniformly drawn code from 100000 up to and excluding 999999.
std::string RandomRoomName();
std::string RandomRoomName(std::mt19937& random);

// The text of the room code screen for a created room.
std::string RoomCodeScreenText(std::string_view code);

}  // namespace RoomCodes

namespace RoomDisplayName {
// "Unnamed Room" for an empty name; otherwise lower case, then the first letter of every word
// upper case.
std::string DisplayNameForRoomName(std::string_view name);
}  // namespace RoomDisplayName

}  // namespace tessellon
