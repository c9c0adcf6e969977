#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// What the website's ping endpoint checks the token with; the backend service has the same
// two values as settings, and both sides must agree.
struct AnalyticsTokenSecret {
    std::string prefix = "tessellon-ping-1";
    std::string separator = "|room|";
};

// The SHA-1 digest of the bytes, as 40 lower-case hexadecimal digits in digest order.
std::string Sha1(std::string_view bytes);

// The ping's token: Sha1(prefix + user id + separator + room code).
std::string AnalyticsToken(const AnalyticsTokenSecret& secret, std::string_view userId,
                           std::string_view roomCode);

// The ping's address: pingUrl + "?user_id=" ... "&minor_version=" ..., the values appended as
// they are (user ids and room codes are letters, digits, "-" and "_").
std::string AnalyticsUrl(std::string_view pingUrl, std::string_view userId,
                         std::string_view roomCode, std::string_view token,
                         std::string_view minorVersion);

}  // namespace tessellon
