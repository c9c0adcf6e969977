#pragma once

#include <cstddef>
#include <string_view>

namespace tessellon {

// What a user id may be, on the client and on the backend service alike: 8 to 64 of the
// lower-case letters a-z, the digits, "-" and "_". The first 8 characters are the short id that
// names room owners, so a shorter id could not own a room.
struct UserIdRule {
    static constexpr std::size_t MinLength = 8;
    static constexpr std::size_t MaxLength = 64;
    // The rule in words, for the errors that refuse an id.
    static constexpr const char* Text = "8 to 64 of a-z, 0-9, - and _";

    // The whole text follows the rule (no trimming, no case folding).
    static bool Allows(std::string_view id);
};

}  // namespace tessellon
