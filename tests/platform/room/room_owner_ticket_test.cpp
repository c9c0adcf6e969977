// The room owner ticket: what the backend signs and the room service accepts.
#include <gtest/gtest.h>

#include "platform/room/ticket/room_owner_ticket.h"

namespace tessellon {
namespace {

using RoomOwnerTicket::Check;

constexpr std::string_view Secret = "a secret of 32 bytes, shared....";
// The time is passed to Verify as an argument, so the results do not depend on the real clock.
constexpr std::int64_t Now = 1'700'000'000;

TEST(RoomOwnerTicketTest, OnlyATicketForThisRoomUnderTheSecretWithinItsLifetimeIsValid) {
    const std::string ticket = RoomOwnerTicket::Issue(Secret, "v0.2-123456", Now + 600);
    // The prefix is the version, a dot, the expiry in decimal and another dot: 2 + 10 + 1 = 13
    // characters. The signature makes up the other 64.
    EXPECT_EQ(ticket.substr(0, 13), "1.1700000600.");
    EXPECT_EQ(ticket.size(), 13u + 64u);
    EXPECT_EQ(RoomOwnerTicket::Verify(Secret, "v0.2-123456", ticket, Now), Check::Valid);

    std::string altered = ticket;
    // Picks a character that is sure to differ from the old one, so the signature really changes
    // while its length and form stay the same.
    altered.back() = altered.back() == '0' ? '1' : '0';
    std::string laterExpiry = ticket;
    // Overwrites just the ten expiry digits. The new time lies only 900 seconds ahead, so the
    // signature must be what refuses it.
    laterExpiry.replace(2, 10, "1700000900");
    struct Case {
        const char* what;
        std::string secret;
        std::string room;
        std::string ticket;
        std::int64_t now;
        Check expected;
    };
    // Each case spoils one thing. The two Expired cases are signed correctly: one is a second too
    // late, the other runs a whole day, which Verify does not accept either.
    const Case cases[] = {
        {"another secret", "another secret of 32 bytes......", "v0.2-123456", ticket, Now,
         Check::WrongSignature},
        {"another room", std::string(Secret), "v0.2-654321", ticket, Now, Check::WrongSignature},
        {"an altered signature", std::string(Secret), "v0.2-123456", altered, Now,
         Check::WrongSignature},
        {"an extended expiry", std::string(Secret), "v0.2-123456", laterExpiry, Now,
         Check::WrongSignature},
        {"past its expiry", std::string(Secret), "v0.2-123456", ticket, Now + 601, Check::Expired},
        {"good for far too long", std::string(Secret), "v0.2-123456",
         RoomOwnerTicket::Issue(Secret, "v0.2-123456", Now + 86400), Now, Check::Expired},
        {"empty", std::string(Secret), "v0.2-123456", "", Now, Check::Malformed},
        {"another version", std::string(Secret), "v0.2-123456", "2" + ticket.substr(1), Now,
         Check::Malformed},
        {"no expiry", std::string(Secret), "v0.2-123456", "1..abc", Now, Check::Malformed},
        {"a word for an expiry", std::string(Secret), "v0.2-123456", "1.soon.abc", Now,
         Check::Malformed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoomOwnerTicket::Verify(c.secret, c.room, c.ticket, c.now), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tessellon
