#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// The analytics ping's token: SHA-1 of prefix + user id + separator + room code, as 40
// lower-case hex digits. The prefix and separator are settings shared with the client.
std::string PingToken(std::string_view prefix, std::string_view userId, std::string_view separator,
                      std::string_view roomCode);

// Compares in time independent of where the texts first differ.
bool TokensEqual(std::string_view a, std::string_view b);

}  // namespace tessellon
