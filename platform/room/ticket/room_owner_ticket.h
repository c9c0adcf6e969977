#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessellon {

// Proof, from the backend service to the room service, that a client is the owner of a room:
// the backend hands it to the owner's client with the room's bricks, the client presents it
// when it joins the room (ClaimRoomOwner), and the room service then lets that client alone
// unlock the room and change its rules (room_rules_model.h). The two services share a secret
// (a setting of both, never logged); whoever does not know it cannot make a ticket.
//
// Text form: "1.<expiry>.<signature>", the expiry in Unix seconds and the signature the
// HMAC-SHA-256, in lower-case hex, of "tessellon-room-owner|1|<room name>|<expiry>" under the
// secret. A ticket names one room-service room name ("v0.2-123456") and is short-lived.
namespace RoomOwnerTicket {

// How long a ticket is good for: the room download (which may take minutes in a large room)
// and the join that follows.
inline constexpr std::int64_t LifetimeSeconds = 15 * 60;
// A shorter secret is refused by the services' settings.
inline constexpr std::size_t MinSecretBytes = 16;

std::string Issue(std::string_view secret, std::string_view roomName, std::int64_t expiresAt);

enum class Check {
    Valid,
    Malformed,       // not of the ticket's form
    WrongSignature,  // made without the secret, for another room, or altered
    Expired,         // past its expiry, or with one further off than a lifetime from now
};
Check Verify(std::string_view secret, std::string_view roomName, std::string_view ticket,
             std::int64_t now);
const char* Describe(Check check);

// The current time in Unix seconds.
std::int64_t Now();

}  // namespace RoomOwnerTicket
}  // namespace tessellon
