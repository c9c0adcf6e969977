// The room rules and room messages against a modified client: with a ticket secret the room
// service knows the owner of a room by the ticket the backend gave it, lets only the owner
// unlock the room or change its rules, and in a locked room relays only the owner's room
// messages. A well-behaved client never sends the refused changes; the clients here do.
#include <gtest/gtest.h>

#include "platform/room/protocol/room_rules_model.h"
#include "platform/room/ticket/room_owner_ticket.h"
#include "tests/services/rooms/room_test_support.h"

namespace tessellon::testing {
namespace {

using namespace std::chrono_literals;

// Plays three clients against one server: owner joins first, other tries what an ordinary player
// may not do, and watcher shows what reached the rest of the room. Start builds the server and the
// clients, and JoinAll must follow before rules are touched, since SetRule and Rule need the rules
// model to be there. SetRule and SendMessage pump for a fixed time, after which a test reads the
// clients' own copies of the rules or messagesFrom, the senders that watcher has heard.
constexpr const char* Secret = "the secret both services know";
constexpr const char* Room = "v0.2-777777";

// All three are booleans, which is what lets SetRule and Rule work on any of them by id alone.
const ModelSchema RulesSchema = {
    {RoomRulesModel::Locked, PropertyType::Bool, true},
    {RoomRulesModel::LowGravity, PropertyType::Bool, true},
    {RoomRulesModel::BlockedFromMovingThroughBricks, PropertyType::Bool, true}};

// The defaults give a ticket that is valid for Room from now on; a test that wants a bad one
// changes just the room or the secret.
std::string Ticket(const std::string& room = Room, const char* secret = Secret) {
    return RoomOwnerTicket::Issue(secret, room,
                                  RoomOwnerTicket::Now() + RoomOwnerTicket::LifetimeSeconds);
}

class GuardedRoomTest : public ::testing::Test {
protected:
    // Without a secret the setting stays at its default. May be called again within a test once
    // the clients and the server have been reset, as the test of forged tickets does.
    void Start(bool withSecret = true) {
        RoomServerSettings settings = LoopbackSettings();
        if (withSecret) settings.roomTicketSecret = Secret;
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
        owner = MakeClient(server->Port());
        other = MakeClient(server->Port());
        watcher = MakeClient(server->Port());
        // Records the sender of each room message for as long as watcher lives; tests compare the
        // whole list, so a message relayed twice would fail too.
        watcher->messageReceived.Add([this](std::int32_t sender, std::span<const std::uint8_t>,
                                            bool) { messagesFrom.push_back(sender); });
    }
    // The owner joins with its ticket (and makes the room's rules), then the others join.
    void JoinAll(const std::string& ownerTicket = Ticket()) {
        ASSERT_TRUE(owner->Connect(Room, ownerTicket));
        ASSERT_TRUE(PumpUntil({owner.get()}, [&] { return owner->Connected(); }));
        // Made before the others connect, so that the rules come from this client and not from one
        // without a ticket.
        owner->SceneModel(RoomRulesModel::SceneModelId, RulesSchema);
        ASSERT_TRUE(other->Connect(Room));
        ASSERT_TRUE(watcher->Connect(Room));
        // Being connected is not enough: the rules model must have arrived as well, because Rules
        // returns null until then and its callers do not check.
        ASSERT_TRUE(PumpUntil({owner.get(), other.get(), watcher.get()}, [&] {
            return other->Connected() && watcher->Connected() && Rules(*other) && Rules(*watcher);
        }));
    }
    void Pump(std::chrono::milliseconds time) {
        PumpFor({owner.get(), other.get(), watcher.get()}, time);
    }
    static RoomModel* Rules(RoomClient& client) {
        return client.FindSceneModel(RoomRulesModel::SceneModelId).get();
    }
    // Sets a rule from a client and waits until the room has answered it.
    void SetRule(RoomClient& client, std::uint16_t id, bool value) {
        Rules(client)->Set(id, value);
        // A fixed wait, since a refused change may leave nothing at the watcher to wait for. It
        // pumps all three clients, so the answer also gets back to the sender.
        Pump(150ms);
    }
    bool Rule(RoomClient& client, std::uint16_t id) { return Rules(client)->GetBool(id); }
    void SendMessage(RoomClient& client) {
        const std::vector<std::uint8_t> bytes{'5', '@', '{', '}', ' '};
        ASSERT_TRUE(client.SendRoomMessage(bytes));
        Pump(150ms);
    }

    std::unique_ptr<RoomServerThread> server;
    std::unique_ptr<RoomClient> owner, other, watcher;
    std::vector<std::int32_t> messagesFrom;
};

TEST_F(GuardedRoomTest, ANonOwnerMayLockButNotUnlockNorChangeTheOtherRules) {
    Start();
    JoinAll();
    SetRule(*other, RoomRulesModel::Locked, true);
    EXPECT_TRUE(Rule(*watcher, RoomRulesModel::Locked)) << "locking is open to everyone";
    EXPECT_TRUE(Rule(*owner, RoomRulesModel::Locked));

    for (const std::uint16_t id : {RoomRulesModel::Locked, RoomRulesModel::LowGravity,
                                   RoomRulesModel::BlockedFromMovingThroughBricks}) {
        // Tries the opposite of the present value: Locked is on, so it is set to false and must
        // stay true, while the other two are off, so they are set to true and must stay false.
        SetRule(*other, id, id != RoomRulesModel::Locked);
        EXPECT_EQ(Rule(*watcher, id), id == RoomRulesModel::Locked) << "refused: " << id;
        // The sender changed its own copy too, so it would disagree with the room if the server
        // only ignored the change.
        EXPECT_EQ(Rule(*other, id), id == RoomRulesModel::Locked)
            << "the sender's own copy is put back: " << id;
    }

    // Done while the room is still locked, which shows that the lock does not hold back the owner;
    // unlocking comes second.
    SetRule(*owner, RoomRulesModel::LowGravity, true);
    SetRule(*owner, RoomRulesModel::Locked, false);
    EXPECT_TRUE(Rule(*watcher, RoomRulesModel::LowGravity)) << "the owner changes the rules";
    EXPECT_FALSE(Rule(*watcher, RoomRulesModel::Locked));
    EXPECT_FALSE(Rule(*other, RoomRulesModel::Locked));
}

TEST_F(GuardedRoomTest, ALockedRoomRelaysRoomMessagesFromItsOwnerOnly) {
    Start();
    JoinAll();
    SendMessage(*other);
    ASSERT_EQ(messagesFrom, std::vector<std::int32_t>{other->ClientId()}) << "unlocked: all build";
    // Cleared so that the second half starts from an empty list.
    messagesFrom.clear();
    SetRule(*owner, RoomRulesModel::Locked, true);
    // The non-owner sends first. The list must hold the owner alone, which shows that the refused
    // message was neither relayed nor held back for later.
    SendMessage(*other);
    SendMessage(*owner);
    EXPECT_EQ(messagesFrom, std::vector<std::int32_t>{owner->ClientId()});
}

TEST_F(GuardedRoomTest, ForgedOrStaleTicketsMakeNoOwner) {
    struct Case {
        const char* what;
        std::string ticket;
    };
    // Each case spoils one thing: the ticket is missing, signed with another secret, made for
    // another room, past its time by one second, or not a ticket at all.
    const Case cases[] = {
        {"no ticket", ""},
        {"another secret's", Ticket(Room, "not the secret the services share")},
        {"another room's", Ticket("v0.2-111111")},
        {"an expired one", RoomOwnerTicket::Issue(Secret, Room, RoomOwnerTicket::Now() - 1)},
        {"garbage", "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        JoinAll(c.ticket);
        // Locking works for a non-owner as well, so it proves nothing by itself; it sets up the
        // unlocking, which only an accepted ticket would allow. Still locked at the end means that
        // the ticket made no owner.
        SetRule(*owner, RoomRulesModel::Locked, true);
        SetRule(*owner, RoomRulesModel::Locked, false);
        EXPECT_TRUE(Rule(*watcher, RoomRulesModel::Locked));
        // Each case starts from nothing: the clients go before the server they are connected to,
        // and Start then makes new ones.
        watcher.reset();
        other.reset();
        owner.reset();
        server.reset();
    }
}

TEST_F(GuardedRoomTest, ANonOwnerWhoMakesTheRulesMakesThemOffButMayMakeThemLocked) {
    Start();
    // A modified client makes the room's rules with everything on.
    RogueClient rogue(server->Port());
    ASSERT_NE(rogue.Join(Room), NoClient);
    ModelState state;
    // Turns the schema into a full model state with the value true for each property.
    for (const PropertySpec& spec : RulesSchema) state.push_back({spec, PropertyValue(true)});
    rogue.Send(Encode<MessageKind::CreateSceneModel>(
        SceneModelMessage{RoomRulesModel::SceneModelId, state}));
    rogue.Pump([] { return false; }, 150ms);
    // Joins only after the model was made, so it receives what the server kept of it and not what
    // the rogue sent: the lock stays on and the two other rules are off.
    ASSERT_TRUE(watcher->Connect(Room));
    ASSERT_TRUE(PumpUntil({watcher.get()}, [&] { return Rules(*watcher) != nullptr; }));
    EXPECT_TRUE(Rule(*watcher, RoomRulesModel::Locked));
    EXPECT_FALSE(Rule(*watcher, RoomRulesModel::LowGravity));
    EXPECT_FALSE(Rule(*watcher, RoomRulesModel::BlockedFromMovingThroughBricks));
}

TEST_F(GuardedRoomTest, WithoutASecretNothingIsGuarded) {
    Start(false);
    JoinAll("");
    SetRule(*owner, RoomRulesModel::Locked, true);
    // The two changes that a non-owner is refused in a guarded room, unlocking and setting another
    // rule, both go through here.
    SetRule(*other, RoomRulesModel::Locked, false);
    SetRule(*other, RoomRulesModel::LowGravity, true);
    EXPECT_FALSE(Rule(*watcher, RoomRulesModel::Locked));
    EXPECT_TRUE(Rule(*watcher, RoomRulesModel::LowGravity));
    // Locked again, so that the relayed message shows that the lock does not silence a non-owner
    // here.
    SetRule(*owner, RoomRulesModel::Locked, true);
    SendMessage(*other);
    EXPECT_EQ(messagesFrom, std::vector<std::int32_t>{other->ClientId()});
}

}  // namespace
}  // namespace tessellon::testing
