// Room messages: the "{0}@{1}" text both ways, and what a receiver makes of what arrives.
#include <glm/geometric.hpp>

#include "common/game_events.h"
#include "tests/world/building_fixture.h"
#include "world/room_message.h"
#include "world/room_rpc.h"

namespace tessellon::testing {
namespace {

// Copies byte for byte, so deliberately broken UTF-8 reaches the decoder unchanged.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// "{length}@{json}" with the right length.
std::string Framed(const std::string& json) {
    // Text that is not UTF-8 has no UTF-16 length and is framed with 0, which still gives the
    // decoder a number and an @ to read.
    return std::to_string(RoomMessage::Utf16Length(json).value_or(0)) + "@" + json;
}

TEST(RoomMessageTest, EncodesAsLengthAtJsonAndReadsBack) {
    RPCMessage message{"create", BuildingTest::Record("0f8fad5b-d9cb-469f-a165-70867728950e", "4x2",
                                                      {0.1f, 0.2f, 0.3f})};
    // This record is plain ASCII, so its byte count and its UTF-16 length agree and json.size()
    // can serve as the expected prefix.
    const std::vector<std::uint8_t> bytes = RoomMessage::Encode(message);
    const std::string text(bytes.begin(), bytes.end());
    const std::string json = ToJson(message);
    EXPECT_EQ(text, std::to_string(json.size()) + "@" + json);
    // The first 32 characters pin the order of the fields: the type, then the brick, with its uuid
    // leading.
    EXPECT_EQ(json.substr(0, 32), "{\"type\":\"create\",\"brick\":{\"uuid\"");
    const auto decoded = RoomMessage::Decode(bytes);
    ASSERT_TRUE(decoded.message) << decoded.error;
    // Compared exactly, so the JSON has to carry enough digits to bring each float back to the
    // same value.
    EXPECT_EQ(decoded.message->brick.pos, glm::vec3(0.1f, 0.2f, 0.3f));

    // The length counts UTF-16 code units: "é" is one, "😀" two.
    EXPECT_EQ(RoomMessage::Utf16Length("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
    EXPECT_FALSE(RoomMessage::Utf16Length("\xC0\xAF")) << "an overlong form is not UTF-8";
    EXPECT_FALSE(RoomMessage::Utf16Length("\xED\xA0\x80")) << "a surrogate is not UTF-8";
}

TEST(RoomMessageTest, RefusesWhatIsNotARoomMessage) {
    // A valid message for the cases to spoil in one way each, so that a refusal can be put down to
    // that one change.
    const std::string good = ToJson(RPCMessage{
        "create", BuildingTest::Record("0f8fad5b-d9cb-469f-a165-70867728950e", "4x2", {})});
    struct Case {
        const char* what;
        std::string text;
    };
    // The wrong lengths miss by one on either side. 1e39 is valid JSON but above the largest
    // float, about 3.4e38. The oversized case pads with leading spaces, which JSON allows, and
    // carries the right length, so only its size can get it refused.
    const Case cases[] = {
        {"no @", good},
        {"empty length", "@" + good},
        {"a length that is not a number", "12a@" + good},
        {"a signed length", "+" + Framed(good)},
        {"a length too short", std::to_string(good.size() - 1) + "@" + good},
        {"a length too long", std::to_string(good.size() + 1) + "@" + good},
        {"a length beyond 32 bits", "99999999999@" + good},
        {"JSON that does not parse", Framed("{\"type\":\"create\",")},
        {"a brick that is not an object", Framed("{\"type\":\"create\",\"brick\":7}")},
        {"a position beyond the float range",
         Framed("{\"type\":\"create\",\"brick\":{\"pos\":{\"x\":1e39,\"y\":0,\"z\":0}}}")},
        {"bytes that are not UTF-8", Framed("{\"type\":\"\xFF\"}")},
        {"more than the largest message", Framed(std::string(RoomMessage::MaxBytes, ' ') + good)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto decoded = RoomMessage::Decode(Bytes(c.text));
        EXPECT_FALSE(decoded.message);
        EXPECT_FALSE(decoded.error.empty());
    }
}

// Receive hands text straight to the receiver, without a room or a second player, so malformed
// messages can be tried too. Tests that need a real sender join first and use the peer.
class RoomRpcTest : public BuildingTest {
public:
    void Receive(const std::string& text) { parts.roomRpc->Receive(Bytes(text)); }
    std::string CreateText(const Brick& brick) {
        const auto bytes = RoomMessage::Encode(RPCMessage{"create", brick});
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(RoomRpcTest, ACreateFromAnotherPlayerBecomesAPlacedBrickWithItsNeighboursRecalculated) {
    Join();
    GameObject* below = Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0.5f});
    // One layer above the brick already standing and otherwise at the same place, so it covers all
    // eight of that brick's studs.
    const Brick record = Record("0f8fad5b-d9cb-469f-a165-70867728950e", "4x2", {0, Layer, 0.5f});
    const auto bytes = RoomMessage::Encode(RPCMessage{"create", record});
    std::vector<std::string> notices;
    GameEvents::SetListener([&](const std::string& line) { notices.push_back(line); });
    ASSERT_TRUE(peer->SendRoomMessage(bytes));
    ASSERT_TRUE(StepUntil([&] { return Stored(record.uuid) != nullptr; }));
    // The listener holds a reference to the local vector, so it has to be removed before the test
    // returns.
    GameEvents::SetListener({});
    EXPECT_EQ(notices, std::vector<std::string>{"{\"notice\":\"brick-placed\",\"uuid\":\"" +
                                                record.uuid + "\",\"type\":\"4x2\",\"clientId\":" +
                                                std::to_string(peer->ClientId()) + "}"});
    GameObject* placed = Stored(record.uuid);
    // The receiver builds a plain scene object from the record; it is not a networked one.
    EXPECT_FALSE(Networked(placed));
    EXPECT_EQ(placed->transform().position(), record.pos);
    // The neighbour's new geometry is worked out in later steps, not during creation.
    Step(2);
    EXPECT_EQ(below->GetComponent<BrickAttach>()->GeometryKey(), "4x2YYYYYYYY")
        << "the brick below knows its studs are covered";
}

TEST_F(RoomRpcTest, RefusedMessagesCreateNothingAndSayWhy) {
    const std::size_t before = world.store->Count();
    Brick unknown = Record("0f8fad5b-d9cb-469f-a165-70867728950e", "NoSuchBrick", {});
    Brick noAvatar = Record("7c9e6679-7425-40de-944b-e07fc1f90ae7", "4x2", {});
    noAvatar.headClientId = 77;
    // In order: no @ at all, a length of 5 before two characters, a type that does not exist, and
    // a head client without an avatar. The first two fail in decoding, the last two only when the
    // brick is to be made.
    for (const std::string& text :
         {std::string("hello"), std::string("5@{}"), CreateText(unknown), CreateText(noAvatar)}) {
        // Cleared for each text, so that each has to log its own refusal.
        log.Clear();
        Receive(text);
        EXPECT_TRUE(log.Contains("Refused")) << text;
    }
    Step(2);
    EXPECT_EQ(world.store->Count(), before);
    EXPECT_EQ(scene.FindObjectsOfType<BrickAttach>().size(), 0u);

    // Other types, and a destroy of a brick that is not here, are ignored, silently.
    log.Clear();
    // Both messages are framed correctly and decode, so the silence comes from what they ask for
    // and not from a parse failure.
    Receive(Framed(ToJson(RPCMessage{"destroy", Record("x", "4x2", {})})));
    Receive(Framed(ToJson(RPCMessage{"move", Record("x", "4x2", {})})));
    EXPECT_FALSE(log.Contains("Refused"));
    EXPECT_EQ(world.store->Count(), before);
}

TEST_F(RoomRpcTest, ADestroyFromAnotherPlayerRemovesThePlacedBrickOfItsUuidAndUncoversItsStuds) {
    Join();
    GameObject* below = Place("11111111-1111-4111-8111-111111111111", "4x2", {0, 0, 0.5f});
    const Brick record = Record("0f8fad5b-d9cb-469f-a165-70867728950e", "4x2", {0, Layer, 0.5f});
    Place(record.uuid, "4x2", record.pos);
    Step(2);
    // Establishes that the studs were covered before the destroy, without which the uncovered key
    // at the end would prove nothing.
    ASSERT_EQ(below->GetComponent<BrickAttach>()->GeometryKey(), "4x2YYYYYYYY");
    // Taken while both bricks stand, so the later check for one fewer also catches a destroy that
    // removes the lower brick as well.
    const std::size_t bricks = scene.FindObjectsOfType<BrickAttach>().size();
    std::vector<std::string> notices;
    GameEvents::SetListener([&](const std::string& line) { notices.push_back(line); });
    ASSERT_TRUE(peer->SendRoomMessage(RoomMessage::Encode(RPCMessage{"destroy", record})));
    ASSERT_TRUE(StepUntil([&] { return Stored(record.uuid) == nullptr; }));
    GameEvents::SetListener({});
    EXPECT_EQ(notices, std::vector<std::string>{"{\"notice\":\"brick-removed\",\"uuid\":\"" +
                                                record.uuid + "\",\"type\":\"4x2\",\"clientId\":" +
                                                std::to_string(peer->ClientId()) + "}"});
    // The wait above ends as soon as the store entry is gone; these steps let the object itself go
    // and the lower brick be recalculated.
    Step(6);
    EXPECT_EQ(scene.FindObjectsOfType<BrickAttach>().size(), bricks - 1);
    EXPECT_EQ(below->GetComponent<BrickAttach>()->GeometryKey(), "4x2NNNNNNNN")
        << "the brick below knows its studs are free again";
    // A destroy of a brick that is not here changes nothing.
    Receive(Framed(ToJson(RPCMessage{"destroy", record})));
    Step(2);
    EXPECT_EQ(Stored("11111111-1111-4111-8111-111111111111"), below);
}

TEST_F(RoomRpcTest, TheSameUuidPlacedTwiceStandsOnce) {
    const Brick first = Record("0f8fad5b-d9cb-469f-a165-70867728950e", "4x2", {0, 0, 0});
    Brick second = first;
    second.pos = {1, 0, 0};
    // An exact repeat, then the same uuid one unit further along x. Both have to replace the
    // standing brick and not add to it.
    Receive(CreateText(first));
    Receive(CreateText(first));
    Receive(CreateText(second));
    Step(6);
    const auto bricks = scene.FindObjectsOfType<BrickAttach>();
    ASSERT_EQ(bricks.size(), 1u);
    // The store has to point at the survivor, not at one of the bricks it replaced.
    EXPECT_EQ(Stored(first.uuid), &bricks[0]->gameObject());
    EXPECT_EQ(bricks[0]->transform().position(), second.pos) << "the newest stands";
}

}  // namespace
}  // namespace tessellon::testing
