/*
 * Checks how room messages are turned into bytes and back, without any network. Most tests go
 * through the message tables row by row, so a new message is covered as soon as it has a row and
 * samples. A packet is one kind byte followed by a body, and DecodePacket uses that byte to find
 * the row whose body type does the decoding. The tests build on each other's ground: the tables
 * first, then round trips and fixed bytes, then cut, oversized and random input. The last ones
 * cover the text and value checks that the messages depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/room/protocol/pose_batch_writer.h"
#include "platform/room/protocol/room_protocol.h"
#include "tests/platform/room/sample_messages.h"

namespace tessellon {
namespace {

using testing::EncodedSample;
using testing::ForEveryMessage;
using testing::MakeSample;
using testing::SampleVariants;

// A pose with velocities, which takes the longer form on the wire. A default Pose has none and
// ends after its flag byte.
Pose Moving() {
    Pose moving;
    moving.position = {1.0f, 2.0f, 3.0f};
    // glm takes w first, so this is y = 1, a half turn about the vertical axis. On the wire the
    // order is x, y, z, w.
    moving.rotation = glm::quat(0.0f, 0.0f, 1.0f, 0.0f);
    moving.hasVelocity = true;
    moving.velocity = {0.0f, -9.8f, 0.0f};
    moving.angularVelocity = {0.5f, 0.0f, 0.0f};
    return moving;
}

// Covers the variety an object can have: a pose with and one without velocities, and two models
// that between them use six property types, including text that is not plain ASCII.
ObjectState SampleObject() {
    ObjectState object;
    // The creator goes in the upper 32 bits and the number in the lower. Written low byte first,
    // the id appears as 03000000 07000000 in the expected bytes below.
    object.id = MakeObjectId(7, 3);
    object.templateName = "4x2";
    object.owner = 7;
    object.flags = ObjectFlag::DestroyWhenOwnerLeaves | ObjectFlag::DestroyWhenLastClientLeaves;
    object.poses = {Moving(), Pose{}};
    object.models = {{{{1, PropertyType::Bool, true}, true},
                      {{5, PropertyType::Text, true}, std::string("ünïcode")},
                      {{9, PropertyType::Int, true}, std::int32_t{-1}}},
                     {{{2, PropertyType::Float, false}, 0.5f},
                      {{3, PropertyType::Vector, false}, glm::vec3(1, 2, 3)},
                      {{4, PropertyType::Quaternion, true}, glm::quat(0.5f, 0.5f, 0.5f, 0.5f)}}};
    return object;
}

ModelState Rules() {
    return {{{2, PropertyType::Bool, true}, true},
            {{4, PropertyType::Text, true}, std::string("kept")}};
}

// Two lowercase digits per byte, high half first, so 0x4e becomes "4e". The expected strings below
// are written the same way.
std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += Digits[b >> 4];
        hex += Digits[b & 0xF];
    }
    return hex;
}

// What a receiver makes of a whole packet, decoded as the body of the kind its first byte
// names.
struct Decoded {
    // Stays false for an empty packet and for a kind that is in no table. This keeps such input
    // apart from a body that was refused.
    bool known = false;
    bool accepted = false;
    std::string error;
    std::size_t position = 0;  // body bytes the reader consumed
    std::size_t size = 0;      // body bytes there were
    // Filled only when the body was accepted, so that a caller can compare it with the packet that
    // went in.
    std::vector<std::uint8_t> reencoded;
};

// Turns a kind known only at run time into a body type fixed at compile time: it visits each row
// and lets the one that matches decode.
Decoded DecodePacket(std::span<const std::uint8_t> packet, const WireLimits& limits = {}) {
    Decoded result;
    if (packet.empty()) return result;
    // The kind byte is cut off here, so the positions and sizes in the result count body bytes
    // only.
    const auto body = packet.subspan(1);
    ForEveryMessage([&](const auto& row) {
        using Row = std::remove_cvref_t<decltype(row)>;
        if (static_cast<std::uint8_t>(Row::Kind) != packet[0]) return;
        WireReader r(body);
        typename Row::Body m;
        result.known = true;
        result.accepted = Decode(r, limits, m);
        result.error = r.Error();
        result.position = r.Position();
        result.size = body.size();
        if (result.accepted) result.reencoded = Encode<Row::Kind>(m);
    });
    return result;
}

// ---- the tables ----

TEST(RoomProtocolTest, EveryKindHasOneRowWithItsNameAndDirection) {
    std::set<std::string> names;
    // Counted so that an empty table cannot let the test pass without a single check.
    int rows = 0;
    ForEveryMessage([&](const auto& row) {
        using Row = std::remove_cvref_t<decltype(row)>;
        const auto kind = static_cast<std::uint8_t>(Row::Kind);
        ++rows;
        const MessageInfo* info = FindMessage(kind);
        ASSERT_NE(info, nullptr) << row.name;
        EXPECT_EQ(info->kind, Row::Kind);
        EXPECT_STREQ(MessageKindName(kind), row.name);
        // insert reports false for a name that is already in the set, which is how two rows with
        // one name are found.
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        // Being unequal means that exactly one of the two is true: a kind belongs to one
        // direction, never to both or neither.
        EXPECT_NE(IsClientKind(kind), IsServerKind(kind)) << row.name;
        // The numbers are split by direction: client kinds lie below 64 and server kinds from 64
        // up. A new kind must keep to its side.
        EXPECT_EQ(IsClientKind(kind), kind < 64) << row.name;
        // The two tables are different array types, so both are made into spans to give the
        // expression one type.
        const auto& table = IsClientKind(kind) ? std::span<const MessageInfo>(ClientMessageInfo)
                                               : std::span<const MessageInfo>(ServerMessageInfo);
        // Must come before the comparison below, which uses the index to reach into the table.
        ASSERT_LT(info->index, table.size());
        EXPECT_EQ(&table[info->index], info) << "a row's index is its place in its table";
    });
    EXPECT_GT(rows, 0);
    // Numbers that no message uses, on both sides of the split. 14 directly follows
    // ClaimRoomOwner, which is 13, and 63 lies just below the first server kind.
    for (const int kind : {0, 14, 63, 83, 200, 255}) {
        EXPECT_EQ(FindMessage(static_cast<std::uint8_t>(kind)), nullptr) << kind;
        EXPECT_STREQ(MessageKindName(static_cast<std::uint8_t>(kind)), "unknown") << kind;
        EXPECT_FALSE(IsClientKind(static_cast<std::uint8_t>(kind)));
        EXPECT_FALSE(IsServerKind(static_cast<std::uint8_t>(kind)));
    }
}

TEST(RoomProtocolTest, AStateNeededAllowsExactlyItsStates) {
    using enum ConnectionState;
    EXPECT_TRUE(Allows(StateNeeded::BeforeJoin, BeforeJoin));
    EXPECT_FALSE(Allows(StateNeeded::BeforeJoin, Joined));
    EXPECT_FALSE(Allows(StateNeeded::Joined, BeforeJoin));
    EXPECT_TRUE(Allows(StateNeeded::Joined, Joined));
    EXPECT_TRUE(Allows(StateNeeded::Any, BeforeJoin));
    EXPECT_TRUE(Allows(StateNeeded::Any, Joined));
    // Only joining, the clock, a refusal, a redirect and the shutdown come before a connection
    // has joined; a Join, a Welcome and a Redirect come only then. Everything else needs a
    // joined connection.
    const std::map<std::string, StateNeeded> early = {
        {"Join", StateNeeded::BeforeJoin},     {"Welcome", StateNeeded::BeforeJoin},
        {"ClockPing", StateNeeded::Any},       {"ClockPong", StateNeeded::Any},
        {"Refused", StateNeeded::Any},         {"ServerShutdown", StateNeeded::Any},
        {"Redirect", StateNeeded::BeforeJoin},
    };
    ForEveryMessage([&](const auto& row) {
        const auto it = early.find(row.name);
        // A message that is not in the list must need a joined connection. A new one that may come
        // earlier therefore has to be added to the list on purpose.
        EXPECT_EQ(row.needs, it == early.end() ? StateNeeded::Joined : it->second) << row.name;
    });
}

// ---- the one description of each body ----

// Samples filled through each message's own Fields: an encoded sample decodes to what went in,
// and a sample that breaks one of the message's rules is refused for that rule.
TEST(RoomProtocolTest, EveryMessageRoundTripsThroughItsFields) {
    ForEveryMessage([&](const auto& row) {
        using Row = std::remove_cvref_t<decltype(row)>;
        using Body = typename Row::Body;
        int decodable = 0;
        // The variants include samples that break a rule on purpose. For those, broken holds the
        // exact error text that is expected.
        for (int variant = 0; variant < SampleVariants; ++variant) {
            SCOPED_TRACE(std::string(row.name) + " variant " + std::to_string(variant));
            const auto sample = MakeSample<Body>(variant);
            // Broken samples are encoded just like the others, because the rules are enforced when
            // a message is read.
            const auto bytes = Encode<Row::Kind>(sample.body);
            ASSERT_EQ(bytes[0], static_cast<std::uint8_t>(Row::Kind));
            WireReader r(std::span<const std::uint8_t>(bytes).subspan(1));
            Body decoded;
            const bool accepted = Decode(r, WireLimits{}, decoded);
            if (sample.broken != nullptr) {
                EXPECT_FALSE(accepted);
                EXPECT_STREQ(r.Error(), sample.broken);
                continue;
            }
            ++decodable;
            ASSERT_TRUE(accepted) << r.Error();
            EXPECT_TRUE(decoded == sample.body);
            // Encoding again checks the result a second way, without relying on the == of the body
            // type.
            EXPECT_EQ(Encode<Row::Kind>(decoded), bytes);
        }
        // Counts the samples that got this far, so a message whose samples are nearly all broken
        // does not pass on its refusals alone.
        EXPECT_GT(decodable, 1) << row.name << " has too few samples that decode";
    });
}

// The bytes on the wire, as the service and the client have spoken them since version 2.
TEST(RoomProtocolTest, TheWireBytesStayAsTheyWere) {
    using enum MessageKind;
    // The expected bytes are written out by hand, so a change made to encoder and decoder
    // together, which a round trip would miss, still fails here. Numbers are little-endian:
    // ClockPing is kind 02 followed by the eight bytes of 1234.5. A text has its length in front:
    // the eleven characters of "v0.2-123456" follow 0b000000.
    const std::vector<std::pair<std::vector<std::uint8_t>, const char*>> cases = {
        {Encode<Join>({2, "v0.2-123456"}), "0102000b00000076302e322d313233343536"},
        {Encode<ClockPing>({1234.5}), "0200000000004a9340"},
        {Encode<SetProperties>({{ModelScope::Object, 9, 1}, {{5, std::string("abc")}, {2, 1.5f}}}),
         "030209000000000000000102050004030000006162630200030000c03f"},
        {Encode<CreateSceneModel>({3, Rules()}), "040300000002020001010104000401040000006b657074"},
        {Encode<CreateObject>({SampleObject()}),
         "050300000007000000030000003478320700000006020000803f0000004000004040000000000000803f"
         "00000000000000000100000000cdcc1cc1000000000000003f00000000000000000000000000000000"
         "000000000000000000000000000000000000803f00020301000101010500040109000000c3bc6ec3af"
         "636f646509000201ffffffff03020003000000003f030005000000803f000000400000404004000601"
         "0000003f0000003f0000003f0000003f"},
        {Encode<DestroyObject>({MakeObjectId(7, 3)}), "060300000007000000"},
        {Encode<RequestOwnership>({42}), "072a00000000000000"},
        {Encode<ClearOwnership>({43}), "082b00000000000000"},
        {Encode<PoseUpdate>({4, 0, Moving()}),
         "090400000000000000000000803f0000004000004040000000000000803f000000000000000001000000"
         "00cdcc1cc1000000000000003f0000000000000000"},
        {Encode<SendRoomMessage>({{1, 2, 3}}), "0a03000000010203"},
        {Encode<SendVoiceFrame>({{9, 8}}), "0b020000000908"},
        {Encode<ClaimRoomOwner>({"1.2.ab"}), "0d06000000312e322e6162"},
        {Encode<Welcome>({3, 1.7e9, "room"}), "400300000000000040fc54d94104000000726f6f6d"},
        {Encode<JoinComplete>(), "41"},
        {Encode<ClockPong>({1234.5, 1.7e9}), "4200000000004a934000000040fc54d941"},
        {Encode<ClientJoined>({5}), "4305000000"},
        {Encode<ClientLeft>({6}), "4406000000"},
        {Encode<PropertiesChanged>({{ModelScope::Scene, 3, 0}, {{2, true}}}),
         "45010300000000000000000102000101"},
        {Encode<PropertiesAck>({{ModelScope::Object, 9, 1}, {5, 2}}),
         "46020900000000000000010205000200"},
        {Encode<SceneModelState>({3, Rules()}), "470300000002020001010104000401040000006b657074"},
        {Encode<ObjectDestroyed>({44}), "492c00000000000000"},
        {Encode<OwnerChanged>({45, NoClient}), "4a2d00000000000000ffffffff"},
        {Encode<PoseChanged>({4, 2, Pose{}}),
         "4b0400000000000000020000000000000000000000000000000000000000000000000000803f00"},
        {Encode<RoomMessageReceived>({3, {1, 2, 3}}), "4c0300000003000000010203"},
        {Encode<VoiceFrameReceived>({4, {7}}), "4d040000000100000007"},
        {Encode<Refused>({RefusalReason::RoomFull, "room \"x\" is full"}),
         "4e0310000000726f6f6d202278222069732066756c6c"},
        {Encode<ServerShutdown>(), "4f"},
        {Encode<RequestRefused>({"full"}), "510400000066756c6c"},
        {Encode<PoseBatch>({{{4, 0, Moving()}, {5, 2, Pose{}}}}),
         "50020400000000000000000000803f0000004000004040000000000000803f0000000000000000010000"
         "0000cdcc1cc1000000000000003f00000000000000000500000000000000020000000000000000000000"
         "000000000000000000000000000000803f00"},
    };
    for (const auto& [bytes, hex] : cases) {
        EXPECT_EQ(Hex(bytes), hex) << MessageKindName(bytes[0]);
    }
    const auto objectCreated = Encode<ObjectCreated>({SampleObject()});
    auto createObject = Encode<CreateObject>({SampleObject()});
    // The two messages may differ only in their kind byte. With that one made equal, the remaining
    // bytes must match.
    createObject[0] = objectCreated[0];
    EXPECT_EQ(objectCreated, createObject) << "ObjectCreated carries what CreateObject carries";
}

TEST(RoomProtocolTest, ObjectsRoundTripExactly) {
    const ObjectState object = SampleObject();
    const auto bytes = Encode<MessageKind::CreateObject>({object});
    EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(MessageKind::CreateObject));
    ObjectMessage decoded;
    WireReader r(std::span<const std::uint8_t>(bytes).subspan(1));
    ASSERT_TRUE(Decode(r, WireLimits{}, decoded)) << r.Error();
    EXPECT_TRUE(decoded.object == object);
    EXPECT_EQ(ObjectIdCreator(decoded.object.id), 7);
    // The second pose went in without velocities and must not gain any on the way.
    EXPECT_FALSE(decoded.object.poses[1].hasVelocity);
    for (std::size_t m = 0; m < 2; ++m) {
        for (std::size_t p = 0; p < object.models[m].size(); ++p) {
            // Compares each value by type and bits, so on failure the property that differs is
            // found and not just the object.
            EXPECT_TRUE(SameValue(decoded.object.models[m][p].value, object.models[m][p].value));
        }
    }
}

// -5 fills the upper half of the id with 0xFFFFFFFB, which must come back as a signed number.
TEST(RoomProtocolTest, NegativeClientIdsSurviveObjectIds) {
    // Client ids are signed on every interface; the id packing must not lose that.
    EXPECT_EQ(ObjectIdCreator(MakeObjectId(-5, 1)), -5);
    // The largest positive id next to a lower half of nothing but ones shows that the lower half
    // does not spill into the creator.
    EXPECT_EQ(ObjectIdCreator(MakeObjectId(0x7FFFFFFF, 0xFFFFFFFF)), 0x7FFFFFFF);
}

// Every message cut short at every length is refused, and so is one with a byte too many.
TEST(RoomProtocolTest, EveryTruncationAndTrailingByteIsRefused) {
    // Three messages with rich content are added by hand, so that cuts also fall inside nested
    // models, texts and velocities.
    std::vector<std::vector<std::uint8_t>> messages = {
        Encode<MessageKind::CreateObject>({SampleObject()}),
        Encode<MessageKind::SetProperties>(
            {{ModelScope::Object, 9, 1}, {{5, std::string("abc")}, {2, 1.5f}}}),
        Encode<MessageKind::PoseUpdate>({4, 0, Moving()}),
    };
    ForEveryMessage([&](const auto& row) { messages.push_back(EncodedSample(row)); });
    for (const auto& full : messages) {
        ASSERT_FALSE(full.empty());
        const char* name = MessageKindName(full[0]);
        // The whole message has to be accepted first. Otherwise a refused cut would say nothing
        // about the cut.
        ASSERT_TRUE(DecodePacket(full).accepted) << name;
        // Starts at 1 because the kind byte must be there to choose a decoder. A message with no
        // body, such as JoinComplete, has no cuts to try.
        for (std::size_t length = 1; length < full.size(); ++length) {
            const auto cut = std::span(full).first(length);
            const Decoded decoded = DecodePacket(cut);
            EXPECT_FALSE(decoded.accepted) << name << " cut at " << length;
            EXPECT_FALSE(decoded.error.empty()) << name << " cut at " << length;
        }
        auto longer = full;
        // A zero is added after a complete body, so the only thing wrong is that the reader has
        // bytes left over.
        longer.push_back(0);
        EXPECT_EQ(DecodePacket(longer).error, "unexpected bytes after the message") << name;
    }
}

// Batches split where the next pose would not fit one datagram, and decode to what went in.
TEST(RoomProtocolTest, PoseBatchesStayWithinADatagramAndRoundTrip) {
    std::vector<std::vector<std::uint8_t>> batches;
    // Starts with one open list, so contents[i] holds the poses of batches[i]. The two must be
    // extended together.
    std::vector<std::vector<PoseMessage>> contents(1);
    PoseBatchWriter writer;
    for (std::uint64_t id = 1; id <= 100; ++id) {
        const PoseMessage pose{id, 1, Moving()};
        // A record with velocities has 8 bytes of object id, 4 of slot and 53 of pose, 65 in all.
        // A hundred of them come to 6500 bytes.
        const auto record = PoseBatchWriter::Record(pose);
        // Add refuses a record that would not fit and leaves the batch as it was. The caller must
        // then take the full batch and add the same record again.
        if (!writer.Add(record)) {
            batches.push_back(writer.Take());
            contents.emplace_back();
            // Take has emptied the writer, so a single record must now fit.
            ASSERT_TRUE(writer.Add(record));
        }
        contents.back().push_back(pose);
    }
    // The last batch is usually only partly filled and is never pushed out by a refused Add, so it
    // has to be taken here.
    batches.push_back(writer.Take());
    EXPECT_TRUE(writer.Empty());
    ASSERT_GT(batches.size(), 1u);
    std::uint64_t next = 1;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const auto& bytes = batches[i];
        EXPECT_LE(bytes.size(), MaxPoseBatchBytes);
        EXPECT_EQ(bytes, Encode<MessageKind::PoseBatch>({contents[i]}))
            << "the writer's bytes are the message's own";
        PoseBatchMessage decoded;
        WireReader r(std::span<const std::uint8_t>(bytes).subspan(1));
        ASSERT_TRUE(Decode(r, WireLimits{}, decoded)) << r.Error();
        for (const auto& pose : decoded.poses) {
            // next runs on across the batches, so a pose that was lost, repeated or out of order
            // at a split would break the count.
            EXPECT_EQ(pose.objectId, next++);
            EXPECT_EQ(pose.slot, 1);
            EXPECT_EQ(pose.pose.velocity, Moving().velocity);
        }
    }
    // One past the last id, since next is raised after each of the hundred poses.
    EXPECT_EQ(next, 101u) << "every pose once, in order";
    // 80 is the kind of PoseBatch, 0x50, and the 0 is its number of poses. An empty batch is
    // refused, not accepted as having nothing to do.
    EXPECT_EQ(DecodePacket(std::vector<std::uint8_t>{80, 0}).error, "empty pose batch");
}

TEST(RoomProtocolTest, LimitsRefuseWhatIsTooLarge) {
    // The limits are set so low that each case below goes over just one: five characters against
    // 4, three bytes against 2, and two properties against 1.
    WireLimits limits;
    limits.maxNameBytes = 4;
    limits.maxBlockBytes = 2;
    limits.maxProperties = 1;
    limits.maxPoses = 1;
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
        {Encode<MessageKind::Join>({2, "abcde"}), "text is longer than allowed"},
        {Encode<MessageKind::SendRoomMessage>({{1, 2, 3}}), "byte block is longer than allowed"},
        {Encode<MessageKind::SceneModelState>({3, Rules()}), "model has too many properties"},
        {Encode<MessageKind::PropertiesAck>({{}, {1, 2}}),
         "too many properties in one acknowledgement"},
    };
    for (const auto& [bytes, error] : cases) {
        EXPECT_EQ(DecodePacket(bytes, limits).error, error) << MessageKindName(bytes[0]);
    }
    // The template name "4x2" fits into 4 bytes, so the two poses are the first thing over a
    // limit. They come before the models, which would be too large as well.
    EXPECT_EQ(DecodePacket(Encode<MessageKind::ObjectCreated>({SampleObject()}), limits).error,
              "object has too many transforms");
}

// Random packets of every kind, and samples of every kind with random damage: each is either
// decoded whole (and then encodes to exactly the bytes it came from) or refused with a reason,
// and the reader never goes past the packet. Run under the address sanitizer, this also proves
// that no decoder touches a byte it does not own.
TEST(RoomProtocolTest, EveryInputIsDecodedWholeOrRefused) {
    std::vector<std::vector<std::uint8_t>> samples;
    ForEveryMessage([&](const auto& row) { samples.push_back(EncodedSample(row)); });
    // A fixed seed makes the run repeat, so a failing packet turns up again the next time.
    std::mt19937 random(1234);
    // Gives a number from 0 to below - 1. The argument must be at least 1, because 0 - 1 would
    // wrap around to a huge upper bound.
    const auto uniform = [&](std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        for (const auto& sample : samples) {
            std::vector<std::uint8_t> packet;
            // One packet in four is random, one is cut, and the other two are damaged samples,
            // which stay close enough to valid to get deep into the decoders.
            switch (uniform(4)) {
                case 0:  // random bytes after the kind
                    // One kind byte and 0 to 96 bytes of body.
                    packet.assign(1 + uniform(97), 0);
                    for (std::size_t i = 1; i < packet.size(); ++i) {
                        packet[i] = static_cast<std::uint8_t>(uniform(256));
                    }
                    // The kind is kept from the sample, so the packet always reaches a decoder and
                    // does not end as unknown.
                    packet[0] = sample[0];
                    break;
                case 1:  // a truncated sample
                    // The length runs from 1 up to the full size, so now and then the sample is
                    // left whole.
                    packet.assign(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(
                                                                       1 + uniform(sample.size())));
                    break;
                default:  // a sample with a few bytes changed
                    packet = sample;
                    // Makes one to three changes, some of which may write the value that was there
                    // already. Packets with only a kind byte are left alone, as there is nothing
                    // behind it to change.
                    for (std::size_t flips = 1 + uniform(3); flips > 0 && packet.size() > 1;
                         --flips) {
                        packet[1 + uniform(packet.size() - 1)] =
                            static_cast<std::uint8_t>(uniform(256));
                    }
                    break;
            }
            const Decoded decoded = DecodePacket(packet);
            ASSERT_TRUE(decoded.known);
            // Checked for refused packets too: a reader that fails must not have moved past the
            // end.
            ASSERT_LE(decoded.position, decoded.size) << MessageKindName(packet[0]);
            if (decoded.accepted) {
                ++accepted;
                ASSERT_TRUE(decoded.error.empty());
                ASSERT_EQ(decoded.position, decoded.size) << MessageKindName(packet[0]);
                // A stricter test than mere acceptance: if two different packets could decode to
                // one message, one of them would fail to encode back to itself.
                ASSERT_EQ(decoded.reencoded, packet)
                    << MessageKindName(packet[0]) << " " << Hex(packet);
            } else {
                ++refused;
                ASSERT_FALSE(decoded.error.empty()) << MessageKindName(packet[0]);
            }
        }
    }
    // Both outcomes happened often enough for the checks above to mean something.
    EXPECT_GT(accepted, 5000);
    EXPECT_GT(refused, 5000);
}

// Each refused text breaks a different rule of UTF-8: needless length, surrogates, the upper end
// of Unicode, and sequences that are cut or have no start.
TEST(RoomProtocolTest, Utf8CheckKnowsTheTraps) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain", true},
        {"h\xC3\xA9llo", true},       // é
        {"\xF0\x9F\xA7\xB1", true},   // a four-byte character
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xC3", false},              // cut short
        {"\x80", false},              // a lone continuation byte
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(
            IsValidUtf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
            valid)
            << text;
    }
    EXPECT_TRUE(IsValidRoomName("v0.2-123456", 128));
    EXPECT_TRUE(IsValidRoomName("tutorial-abc0123456789", 128));
    EXPECT_FALSE(IsValidRoomName("", 128));
    EXPECT_FALSE(IsValidRoomName("tab\there", 128));
    // One character over the limit of 128. The two cases above show that an empty name and one
    // with a control character are refused whatever the limit.
    EXPECT_FALSE(IsValidRoomName(std::string(129, 'x'), 128));
}

// A change test built on == would get two cases wrong: NaN would count as changed each time, and
// going from 0 to -0 would be missed.
TEST(RoomProtocolTest, ChangeTestComparesFloatsByTheirBits) {
    EXPECT_TRUE(SameValue(std::nanf(""), std::nanf("")));
    EXPECT_FALSE(SameValue(0.0f, -0.0f));
    EXPECT_FALSE(SameValue(std::int32_t{1}, 1.0f)) << "different types are different values";
    EXPECT_TRUE(SameValue(glm::vec3(1, 2, 3), glm::vec3(1, 2, 3)));
    // Both quaternions describe the same rotation, but their bits differ, and only the bits count
    // here.
    EXPECT_FALSE(SameValue(glm::quat(1, 0, 0, 0), glm::quat(-1, 0, 0, 0)));
}

}  // namespace
}  // namespace tessellon
