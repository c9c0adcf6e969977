#include "services/backend/http/ping_token.h"

#include <openssl/sha.h>

#include <array>

namespace tessellon {

std::string PingToken(std::string_view prefix, std::string_view userId, std::string_view separator,
                      std::string_view roomCode) {
    std::string message;
    message.reserve(prefix.size() + userId.size() + separator.size() + roomCode.size());
    message.append(prefix).append(userId).append(separator).append(roomCode);
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data());
    static constexpr char Hex[] = "0123456789abcdef";
    std::string token;
    token.reserve(digest.size() * 2);
    for (unsigned char byte : digest) {
        token += Hex[byte >> 4];
        token += Hex[byte & 0x0f];
    }
    return token;
}

bool TokensEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace tessellon
