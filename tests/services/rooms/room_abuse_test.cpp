// Hostile and broken clients: the room must come out unharmed.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/log.h"
#include "tests/platform/room/sample_messages.h"
#include "tests/services/rooms/room_test_support.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;
using testing::ConnectAll;
using testing::MakeClient;
using testing::PumpFor;
using testing::PumpUntil;
using testing::RogueClient;

// Runs a room server on its own thread against two honest clients, a and b, and a rogue that sends
// raw bytes. The fixture brings a scene model and an object owned by a to b before the rogue
// joins, so a later difference at b comes from the rogue. A test sends its packets, waits for a
// log line, a disconnect or a stretch of silence, and in most cases ends in ExpectRoomUnharmed,
// which compares b's copies with what a made. Derived fixtures change the server limits through
// Configure, which SetUp calls before the server starts.
constexpr std::uint32_t RulesModel = 3;
// Shared by the scene model and the brick's one model. The bad packets lean on it: 2 is a bool, 4
// is a text and 99 does not exist.
const ModelSchema RulesSchema = {{2, PropertyType::Bool, true}, {4, PropertyType::Text, true}};

// Takes ints so that calls can list plain numbers without narrowing errors; the cast keeps the low
// eight bits, so values belong in 0 to 255.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

class RoomAbuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        auto settings = testing::LoopbackSettings();
        // The fifth bad packet ends a connection, so a test that sends one can still expect the
        // rogue to be connected.
        settings.maxBadPackets = 5;
        // Must stay below the 3000 byte payload of the Oversized packet and above the sizes the
        // other tests need to get through.
        settings.maxMessageBytes = 2048;
        settings.joinTimeoutSeconds = 0.3;
        // Runs after the defaults, so an override wins, and before the server is built from these
        // settings, after which a change here would have no effect.
        Configure(settings);
        server = std::make_unique<RoomServerThread>(settings);
        ASSERT_TRUE(server->Started());
        a = MakeClient(server->Port());
        b = MakeClient(server->Port());
        ASSERT_TRUE(ConnectAll({a.get(), b.get()}, "room"));
        rules = a->SceneModel(RulesModel, RulesSchema);
        rules->Set(4, std::string("kept"));
        ObjectSpec spec;
        spec.templateName = "4x2";
        spec.poses = {Pose{}};
        spec.models = {RulesSchema};
        spec.ownedByThisClient = true;
        brick = a->CreateObject(spec);
        // Both copies must have reached b before the rogue acts, or a later check could fail
        // merely because they were still on their way. The order of the conditions keeps GetText
        // from being called on a model that b does not have yet.
        ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] {
            return b->FindObject(brick->Id()) && b->FindSceneModel(RulesModel) &&
                   b->FindSceneModel(RulesModel)->GetText(4) == "kept";
        }));
        rogue = std::make_unique<RogueClient>(server->Port());
        rogueId = rogue->Join("room");
        ASSERT_NE(rogueId, NoClient);
    }
    void TearDown() override { Log::SetConsoleEnabled(true); }
    // Called from SetUp and not from a constructor, so the call reaches the override of a derived
    // fixture.
    virtual void Configure(RoomServerSettings&) {}

public:
    // The room still works and still holds what the honest clients put in it.
    void ExpectRoomUnharmed() {
        std::string heard;
        // Proves that the room still relays: a sends a text and b must hear exactly those bytes.
        // The token is kept so that this handler can be taken off b again.
        const int token =
            b->messageReceived.Add([&](std::int32_t, std::span<const std::uint8_t> bytes, bool) {
                heard.assign(bytes.begin(), bytes.end());
            });
        const std::string text = "still here";
        ASSERT_TRUE(a->SendRoomMessage(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
        EXPECT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return heard == text; }));
        b->messageReceived.Remove(token);
        EXPECT_TRUE(a->Connected());
        EXPECT_TRUE(b->Connected());
        auto there = b->FindSceneModel(RulesModel);
        ASSERT_TRUE(there);
        EXPECT_EQ(there->GetText(4), "kept");
        // Nothing honest sets property 2, so true here would mean that a dropped change was
        // applied after all, for instance the one in TrailingBytes, which is complete except for
        // its extra byte.
        EXPECT_FALSE(there->GetBool(2));
        auto copy = b->FindObject(brick->Id());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->Owner(), a->ClientId());
        EXPECT_EQ(copy->Model(0)->GetText(4), "");
        // The brick was made with a default pose and a never moves it; a pose from the rogue, such
        // as the one at 9, 9, 9, would show here.
        EXPECT_EQ(copy->GetPose(0).position, glm::vec3(0.0f));
    }

    // Public because the packet makers in BadPackets are plain lambdas outside the class and read
    // brick and a through a reference to the fixture.
    std::unique_ptr<RoomServerThread> server;
    std::unique_ptr<RoomClient> a, b;
    std::shared_ptr<RoomModel> rules;
    std::shared_ptr<RoomObject> brick;
    std::unique_ptr<RogueClient> rogue;
    std::int32_t rogueId = NoClient;
};

// One row of the parameterized test. The name becomes part of the test's name, so it must be
// unique and made of letters and digits only. The packet is made by a function because the brick's
// id exists only once SetUp has run.
struct BadPacket {
    const char* name;
    std::function<std::vector<std::uint8_t>(const RoomAbuseTest&)> make;
    // What the log line gives as the reason, after the sender; a message's own name first.
    const char* reason;
};

// Encodes a change of one property of the scene model. The value is not checked against
// RulesSchema here, which lets callers send a wrong type or an unknown id in an otherwise
// well-formed message.
std::vector<std::uint8_t> SceneChange(std::uint16_t id, PropertyValue value) {
    return Encode<MessageKind::SetProperties>(
        PropertiesMessage{{ModelScope::Scene, RulesModel, 0}, {{id, std::move(value)}}});
}

// Each row breaks one rule and keeps to the others as far as it can, so that the logged reason
// shows which check caught it.
std::vector<BadPacket> BadPackets() {
    return {
        {"Empty", [](const auto&) { return std::vector<std::uint8_t>{}; },
         "packet of unknown kind 0"},
        {"UnknownKind",
         [](const auto&) {
             return Bytes({200, 1, 2, 3});
         },
         "packet of unknown kind 200"},
        {"ServerKindFromAClient", [](const auto&) { return Encode<MessageKind::JoinComplete>(); },
         "packet of unknown kind 65"},
        {"Truncated",
         [](const auto&) {
             // The text is the last thing in the packet, so cutting 3 bytes leaves 6 of the 9
             // letters while the length still promises 9.
             auto bytes = SceneChange(4, std::string("truncated"));
             bytes.resize(bytes.size() - 3);
             return bytes;
         },
         "SetProperties: packet ends inside a text"},
        {"TrailingBytes",
         [](const auto&) {
             // The change itself is valid; the server has to refuse the message as a whole and not
             // apply the part before the extra byte.
             auto bytes = SceneChange(2, true);
             bytes.push_back(0);
             return bytes;
         },
         "SetProperties: unexpected bytes after the message"},
        {"TextLengthBeyondThePacket",
         [](const auto&) {
             // Counting back over the 2 text bytes and a 4 byte length gives size - 6, the first
             // byte of the length, which then promises far more than the 2 bytes that follow.
             auto bytes = SceneChange(4, std::string("ab"));
             // The text's length field sits right before its two bytes.
             bytes[bytes.size() - 6] = 100;
             return bytes;
         },
         "SetProperties: packet ends inside a text"},
        {"InvalidUtf8", [](const auto&) { return SceneChange(4, std::string("\xC0\xAF")); },
         "SetProperties: text is not valid UTF-8"},
        {"BooleanThatIsNotZeroOrOne",
         [](const auto&) {
             auto bytes = SceneChange(2, true);
             // The boolean's value is the last byte of the message.
             bytes.back() = 7;
             return bytes;
         },
         "SetProperties: boolean is neither 0 nor 1"},
        {"NotANumber",
         [](const RoomAbuseTest& t) {
             return Encode<MessageKind::PoseUpdate>(
                 PoseMessage{t.brick->Id(), 0, Pose{glm::vec3(std::nanf(""), 0.0f, 0.0f)}});
         },
         "PoseUpdate: number is not finite"},
        {"ZeroRotation",
         [](const RoomAbuseTest& t) {
             // Only the rotation is wrong: four zeros have length zero and cannot be normalized to
             // a direction.
             Pose pose;
             pose.rotation = glm::quat(0.0f, 0.0f, 0.0f, 0.0f);
             return Encode<MessageKind::PoseUpdate>(PoseMessage{t.brick->Id(), 0, pose});
         },
         "PoseUpdate: rotation is not a usable quaternion"},
        {"WrongTypeForTheProperty", [](const auto&) { return SceneChange(4, std::int32_t{5}); },
         "SetProperties: property 4 is a text, not a integer"},
        {"UnknownPropertyId", [](const auto&) { return SceneChange(99, true); },
         "SetProperties: model has no property 99"},
        {"UnknownModelOfAKnownObject",
         [](const RoomAbuseTest& t) {
             // The brick has a single model, number 0, so the object is found and only the model
             // number 5 fails.
             return Encode<MessageKind::SetProperties>(
                 PropertiesMessage{{ModelScope::Object, t.brick->Id(), 5}, {{2, true}}});
         },
         "SetProperties: object has no model 5"},
        {"ObjectIdOfAnotherClient",
         [](const RoomAbuseTest& t) {
             ObjectState object;
             // The id is built from a's client id while the rogue sends it, so the refusal is
             // about whose id it is.
             object.id = MakeObjectId(t.a->ClientId(), 999);
             object.templateName = "4x2";
             return Encode<MessageKind::CreateObject>(ObjectMessage{object});
         },
         "CreateObject: object id belongs to another client"},
        {"TooManyProperties",
         [](const auto&) {
             ModelState state;
             // The ids rise from 1 to 65, which satisfies the ordering rule and leaves the number
             // of properties as the only fault in the message.
             for (std::uint16_t id = 1; id <= 65; ++id) {
                 state.push_back({{id, PropertyType::Bool, true}, false});
             }
             return Encode<MessageKind::CreateSceneModel>(SceneModelMessage{77, state});
         },
         "CreateSceneModel: model has too many properties"},
        {"UnsortedPropertyIds",
         [](const auto&) {
             ModelState state = {{{5, PropertyType::Bool, true}, false},
                                 {{2, PropertyType::Bool, true}, false}};
             return Encode<MessageKind::CreateSceneModel>(SceneModelMessage{77, state});
         },
         "CreateSceneModel: property ids are not in ascending order"},
        {"Oversized",
         [](const auto&) {
             BlockMessage m;
             // The encoding adds 5 bytes to the 3000 here, which gives the 3005 in the expected
             // reason.
             m.bytes.assign(3000, 'x');
             return Encode<MessageKind::SendRoomMessage>(m);
         },
         "packet of 3005 bytes is larger than the 2048 allowed"},
        {"SecondJoin",
         [](const auto&) {
             // Well formed and of the right version; it is wrong only because the rogue already
             // joined in SetUp.
             return Encode<MessageKind::Join>(JoinMessage{RoomProtocolVersion, "other"});
         },
         "Join after joining a room"},
    };
}

// SetUp runs anew for each row, so each packet meets a fresh server whose count of bad packets
// starts at zero.
class BadPacketTest : public RoomAbuseTest, public ::testing::WithParamInterface<BadPacket> {};

TEST_P(BadPacketTest, IsDroppedAndLoggedWithTheSendersId) {
    LogCapture log;
    int receivedAtB = 0;
    b->messageReceived.Add(
        [&](std::int32_t, std::span<const std::uint8_t>, bool) { ++receivedAtB; });
    rogue->Send(GetParam().make(*this));
    // The room's name and the rogue's id are part of the line; for an id of 3 it would read:
    // dropped a bad packet from client 3 in room "room": packet of unknown kind 200.
    const std::string expected = "dropped a bad packet from client " + std::to_string(rogueId) +
                                 " in room \"room\": " + GetParam().reason;
    EXPECT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return log.Contains(expected); }))
        << "no log line \"" << expected << "\"";
    // Has to come before ExpectRoomUnharmed, which sends b a message of its own that this handler
    // would count too.
    EXPECT_EQ(receivedAtB, 0);
    EXPECT_FALSE(rogue->Disconnected()) << "one bad packet is not yet a reason to disconnect";
    ExpectRoomUnharmed();
}

INSTANTIATE_TEST_SUITE_P(Packets, BadPacketTest, ::testing::ValuesIn(BadPackets()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(RoomAbuseTest, AClientThatKeepsSendingBadPacketsIsDisconnected) {
    LogCapture log;
    // Exactly maxBadPackets packets, each a single byte that names an unknown kind.
    for (int i = 0; i < 5; ++i) rogue->Send(Bytes({200}));
    EXPECT_TRUE(rogue->Pump([&] { return rogue->Disconnected(); }));
    EXPECT_TRUE(log.Contains("too many bad packets"));
    // Clients() counts the asking client as well, so 2 stands for a and b once the rogue is gone.
    EXPECT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return a->Clients().size() == 2; }))
        << "the others are told it left";
    ExpectRoomUnharmed();
}

TEST_F(RoomAbuseTest, ANonOwnersPoseAndModelChangeAreIgnoredWithoutPunishment) {
    int posesAtB = 0;
    b->FindObject(brick->Id())->poseReceived.Add([&](RoomObject&, std::size_t, const Pose&) {
        ++posesAtB;
    });
    Pose pose;
    pose.position = {9.0f, 9.0f, 9.0f};
    // These 20 messages are well formed and merely lack ownership. Were they counted as bad
    // packets, the limit of 5 would have disconnected the rogue long before the end.
    for (int i = 0; i < 10; ++i) {
        rogue->Send(Encode<MessageKind::PoseUpdate>(PoseMessage{brick->Id(), 0, pose}),
                    RoomChannel::Unreliable);
        rogue->Send(Encode<MessageKind::SetProperties>(
            PropertiesMessage{{ModelScope::Object, brick->Id(), 0}, {{4, std::string("stolen")}}}));
    }
    // The condition never holds, so this pumps for the full time. A test that something does not
    // arrive has to give it time to arrive first.
    rogue->Pump([] { return false; }, 200ms);
    PumpFor({a.get(), b.get()}, 100ms);
    EXPECT_EQ(posesAtB, 0);
    EXPECT_FALSE(rogue->Disconnected());
    ExpectRoomUnharmed();
}

TEST_F(RoomAbuseTest, AConnectionThatNeverJoinsIsDropped) {
    RogueClient idle(server->Port());
    ASSERT_TRUE(idle.WaitConnected());
    // The wait is ten times the join timeout of 0.3 seconds, so a slow machine does not fail the
    // test.
    EXPECT_TRUE(idle.Pump([&] { return idle.Disconnected(); }, 3000ms));
}

TEST_F(RoomAbuseTest, ABadRoomNameOrVersionIsRefused) {
    for (const auto& join :
         {JoinMessage{RoomProtocolVersion, std::string("bad\nname")},
          JoinMessage{RoomProtocolVersion, std::string(200, 'r')},
          JoinMessage{static_cast<std::uint16_t>(RoomProtocolVersion + 1), "room"}}) {
        RogueClient other(server->Port());
        ASSERT_TRUE(other.WaitConnected());
        other.Send(Encode<MessageKind::Join>(join));
        EXPECT_TRUE(other.Pump([&] { return other.Disconnected(); }));
        EXPECT_EQ(other.ClientId(), NoClient);
        // Stops the test before back() is called on an empty list. The refusal must be the last
        // message, and its first byte is the message kind.
        ASSERT_FALSE(other.received.empty());
        EXPECT_EQ(other.received.back()[0], static_cast<std::uint8_t>(MessageKind::Refused));
    }
    ExpectRoomUnharmed();
}

// The test sends many bad packets on purpose and leaves a connection unjoined throughout, so the
// base fixture's limits of 5 packets and 0.3 seconds would end the connections too early.
class WrongStateTest : public RoomAbuseTest {
    void Configure(RoomServerSettings& settings) override {
        settings.maxBadPackets = 100;
        settings.joinTimeoutSeconds = 10.0;
    }
};

// Driven by the message table: every client message that needs a joined connection is dropped
// when it comes before the Join, every one that needs a connection not yet joined is dropped
// when it comes after, each logged as a bad packet under its own name; none changes the room.
TEST_F(WrongStateTest, AMessageInTheWrongStateIsDroppedAndNamed) {
    LogCapture log;
    RogueClient early(server->Port());
    ASSERT_TRUE(early.WaitConnected());
    std::vector<std::string> expected;
    // Grows expected by one line for each packet sent, and rows with any other need are not sent,
    // so its size is also the number of bad packets the server should count.
    testing::ForEachMessage(ClientMessages, [&](const auto& row) {
        const auto bytes = testing::EncodedSample(row);
        if (row.needs == StateNeeded::Joined) {
            early.Send(bytes);
            expected.push_back("(not in a room): " + std::string(row.name) +
                               " before joining a room");
        } else if (row.needs == StateNeeded::BeforeJoin) {
            rogue->Send(bytes);
            expected.push_back("from client " + std::to_string(rogueId) +
                               " in room \"room\": " + row.name + " after joining a room");
        }
    });
    // Keeps the test from passing without having tested anything, should the table yield hardly
    // any rows.
    ASSERT_GT(expected.size(), 2u);
    early.Pump([] { return false; }, 100ms);
    for (const auto& line : expected) {
        EXPECT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return log.Contains(line); }))
            << "no log line \"" << line << "\"";
    }
    std::uint64_t badPackets = 0;
    // The statistics are read on the server through Call. An exact match shows that each packet
    // was counted once and nothing else was.
    server->Call([&](RoomServer& s) { badPackets = s.GetStats().badPackets; });
    EXPECT_EQ(badPackets, expected.size());
    EXPECT_FALSE(early.Disconnected());
    EXPECT_FALSE(rogue->Disconnected());
    EXPECT_EQ(early.ClientId(), NoClient);
    ExpectRoomUnharmed();
    EXPECT_EQ(a->Clients().size(), 3u) << "the early connection never joined";
}

class FloodTest : public RoomAbuseTest {
    void Configure(RoomServerSettings& settings) override { settings.maxMessagesPerSecond = 50; }
};

TEST_F(FloodTest, AFloodingClientIsCutOffAndThenDisconnected) {
    int receivedAtB = 0;
    b->messageReceived.Add([&](std::int32_t sender, std::span<const std::uint8_t>, bool) {
        if (sender == rogueId) ++receivedAtB;
    });
    BlockMessage m;
    m.bytes = {1, 2, 3};
    const auto bytes = Encode<MessageKind::SendRoomMessage>(m);
    // 400 messages are eight times the limit of 50 a second, and the loop stops early once the
    // server has cut the rogue off.
    for (int i = 0; i < 400 && !rogue->Disconnected(); ++i) {
        rogue->Send(bytes);
        // Serves the connection at i = 0, 50, 100 and so on, so that the loop can notice a
        // disconnect while it is still sending.
        if (i % 50 == 0) rogue->Pump([] { return false; }, 1ms);
    }
    EXPECT_TRUE(rogue->Pump([&] { return rogue->Disconnected(); }));
    PumpFor({a.get(), b.get()}, 100ms);
    // The limit of 50 plus a margin of 10 for messages let through while the flood was going on.
    EXPECT_LE(receivedAtB, 60) << "no more than about a second's worth got through";
    ExpectRoomUnharmed();
}

}  // namespace
}  // namespace tessellon
