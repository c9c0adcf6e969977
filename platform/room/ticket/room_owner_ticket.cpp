/*
 * Makes room owner tickets and checks them with a keyed hash, so no record of issued tickets is
 * kept here. Issue joins the version, the expiry and a Signature that covers both and the room
 * name; Verify takes the text apart, computes the same Signature for the room it is asked about
 * and compares. The expiry is judged last, so Expired is reported just for a ticket whose
 * signature matched.
 */
#include "platform/room/ticket/room_owner_ticket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <charconv>
#include <chrono>

namespace tessellon::RoomOwnerTicket {
namespace {

constexpr std::string_view Version = "1";

// Writes each digest byte as two hex digits, high half first: 0xA7 becomes "a7", and the 32 bytes
// of SHA-256 give 64 characters. Empty when HMAC fails.
std::string Signature(std::string_view secret, std::string_view roomName, std::int64_t expiresAt) {
    const std::string message = "tessellon-room-owner|" + std::string(Version) + "|" +
                                std::string(roomName) + "|" + std::to_string(expiresAt);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
             &length) == nullptr) {
        return {};
    }
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(Hex[digest[i] >> 4]);
        text.push_back(Hex[digest[i] & 0x0F]);
    }
    return text;
}

}  // namespace

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Issue(std::string_view secret, std::string_view roomName, std::int64_t expiresAt) {
    return std::string(Version) + "." + std::to_string(expiresAt) + "." +
           Signature(secret, roomName, expiresAt);
}

Check Verify(std::string_view secret, std::string_view roomName, std::string_view ticket,
             std::int64_t now) {
    // In "1.1700000000.ab" first is 1 and second is 12, so the expiry is the ten characters from
    // index 2.
    const std::size_t first = ticket.find('.');
    const std::size_t second =
        first == std::string_view::npos ? first : ticket.find('.', first + 1);
    if (second == std::string_view::npos || ticket.substr(0, first) != Version) {
        return Check::Malformed;
    }
    const std::string_view expiry = ticket.substr(first + 1, second - first - 1);
    std::int64_t expiresAt = 0;
    const auto [end, ec] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), expiresAt);
    // from_chars stops without an error at the first character it cannot use, so "12x" gives 12;
    // comparing end with the end of the text refuses it.
    if (expiry.empty() || ec != std::errc() || end != expiry.data() + expiry.size() ||
        expiresAt <= 0) {
        return Check::Malformed;
    }
    const std::string_view given = ticket.substr(second + 1);
    const std::string wanted = Signature(secret, roomName, expiresAt);
    // An empty wanted must fail, or a ticket with nothing after its second dot would match when
    // HMAC fails. The sizes are compared first because CRYPTO_memcmp reads wanted.size() bytes
    // from both sides.
    if (wanted.empty() || given.size() != wanted.size() ||
        CRYPTO_memcmp(given.data(), wanted.data(), wanted.size()) != 0) {
        return Check::WrongSignature;
    }
    // With now at 1000, expiries from 1000 to 1960 (900 + 60 seconds ahead) pass and 1961 does
    // not.
    if (now > expiresAt || expiresAt - now > LifetimeSeconds + 60) return Check::Expired;
    return Check::Valid;
}

const char* Describe(Check check) {
    switch (check) {
        case Check::Valid:
            return "valid";
        case Check::Malformed:
            return "not a ticket";
        case Check::WrongSignature:
            return "not signed for this room";
        case Check::Expired:
            return "expired";
    }
    return "?";
}

}  // namespace tessellon::RoomOwnerTicket
