/*
 * Builds the ping's token and address from plain strings, with no state of its own. AnalyticsToken
 * joins its parts and hashes them through Sha1; the caller then passes that token to AnalyticsUrl,
 * with the same user id and room code that went into it.
 */
#include "backend/analytics_token.h"

#include <openssl/sha.h>

#include <array>

namespace tessellon {

std::string Sha1(std::string_view bytes) {
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        // High half first: byte 0xa9 gives 'a' (10), then '9'. Unsigned bytes keep both indexes
        // within 0 to 15.
        text += Hex[byte >> 4];
        text += Hex[byte & 0x0f];
    }
    return text;
}

std::string AnalyticsToken(const AnalyticsTokenSecret& secret, std::string_view userId,
                           std::string_view roomCode) {
    std::string message;
    message.reserve(secret.prefix.size() + userId.size() + secret.separator.size() +
                    roomCode.size());
    message.append(secret.prefix).append(userId).append(secret.separator).append(roomCode);
    return Sha1(message);
}

std::string AnalyticsUrl(std::string_view pingUrl, std::string_view userId,
                         std::string_view roomCode, std::string_view token,
                         std::string_view minorVersion) {
    std::string url(pingUrl);
    url.append("?user_id=").append(userId);
    url.append("&room_code=").append(roomCode);
    url.append("&token=").append(token);
    url.append("&minor_version=").append(minorVersion);
    return url;
}

}  // namespace tessellon
