#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/room/protocol/room_protocol.h"

namespace tessellon {
namespace {

ObjectState SampleObject() {
    ObjectState object;
    object.id = MakeObjectId(7, 3);
    object.templateName = "4x2";
    object.owner = 7;
    object.flags = ObjectFlag::DestroyWhenOwnerLeaves | ObjectFlag::DestroyWhenLastClientLeaves;
    Pose moving;
    moving.position = {1.0f, 2.0f, 3.0f};
    moving.rotation = glm::quat(0.0f, 0.0f, 1.0f, 0.0f);
    moving.hasVelocity = true;
    moving.velocity = {0.0f, -9.8f, 0.0f};
    moving.angularVelocity = {0.5f, 0.0f, 0.0f};
    object.poses = {moving, Pose{}};
    object.models = {{{{1, PropertyType::Bool, true}, true},
                      {{5, PropertyType::Text, true}, std::string("ünïcode")},
                      {{9, PropertyType::Int, true}, std::int32_t{-1}}},
                     {{{2, PropertyType::Float, false}, 0.5f},
                      {{3, PropertyType::Vector, false}, glm::vec3(1, 2, 3)},
                      {{4, PropertyType::Quaternion, true}, glm::quat(0.5f, 0.5f, 0.5f, 0.5f)}}};
    return object;
}

template <class T>
bool DecodeBody(const std::vector<std::uint8_t>& bytes, T& out) {
    WireReader r(std::span<const std::uint8_t>(bytes).subspan(1));
    if constexpr (std::is_same_v<T, BlockMessage>) {
        return Decode(r, WireLimits{}, out, bytes[0] >= 64);
    } else {
        return Decode(r, WireLimits{}, out);
    }
}

TEST(RoomProtocolTest, ObjectsRoundTripExactly) {
    const ObjectState object = SampleObject();
    const auto bytes = Encode(MessageKind::CreateObject, ObjectMessage{object});
    EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(MessageKind::CreateObject));
    ObjectMessage decoded;
    ASSERT_TRUE(DecodeBody(bytes, decoded));
    const auto& o = decoded.object;
    EXPECT_EQ(o.id, object.id);
    EXPECT_EQ(ObjectIdCreator(o.id), 7);
    EXPECT_EQ(o.templateName, "4x2");
    EXPECT_EQ(o.owner, 7);
    EXPECT_EQ(o.flags, object.flags);
    ASSERT_EQ(o.poses.size(), 2u);
    EXPECT_EQ(o.poses[0].position, object.poses[0].position);
    EXPECT_EQ(o.poses[0].rotation, object.poses[0].rotation);
    EXPECT_TRUE(o.poses[0].hasVelocity);
    EXPECT_EQ(o.poses[0].angularVelocity, object.poses[0].angularVelocity);
    EXPECT_FALSE(o.poses[1].hasVelocity);
    ASSERT_EQ(o.models.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        ASSERT_EQ(o.models[m].size(), object.models[m].size());
        for (std::size_t p = 0; p < o.models[m].size(); ++p) {
            EXPECT_EQ(o.models[m][p].spec, object.models[m][p].spec);
            EXPECT_TRUE(SameValue(o.models[m][p].value, object.models[m][p].value));
        }
    }
}

TEST(RoomProtocolTest, NegativeClientIdsSurviveObjectIds) {
    // Client ids are signed on every interface; the id packing must not lose that.
    EXPECT_EQ(ObjectIdCreator(MakeObjectId(-5, 1)), -5);
    EXPECT_EQ(ObjectIdCreator(MakeObjectId(0x7FFFFFFF, 0xFFFFFFFF)), 0x7FFFFFFF);
}

// Every message cut short at every length is refused, and so is one with a byte too many.
TEST(RoomProtocolTest, EveryTruncationAndTrailingByteIsRefused) {
    const std::vector<std::vector<std::uint8_t>> messages = {
        Encode(MessageKind::CreateObject, ObjectMessage{SampleObject()}),
        Encode(MessageKind::SetProperties,
               PropertiesMessage{{ModelScope::Object, 9, 1}, {{5, std::string("abc")}, {2, 1.5f}}}),
        Encode(MessageKind::PoseUpdate, PoseMessage{4, 0, SampleObject().poses[0]}),
        Encode(MessageKind::Join, JoinMessage{RoomProtocolVersion, "v0.2-123456"}),
        Encode(MessageKind::RoomMessageReceived, BlockMessage{3, {1, 2, 3}}),
        Encode(MessageKind::Welcome, WelcomeMessage{3, 1.7e9, "room"}),
        [] {
            PoseBatchWriter batch;
            batch.Add(PoseBatchWriter::Record({4, 0, SampleObject().poses[0]}));
            batch.Add(PoseBatchWriter::Record({5, 2, Pose{}}));
            return batch.Take();
        }(),
    };
    for (const auto& full : messages) {
        const auto decodes = [&](const std::vector<std::uint8_t>& bytes) {
            switch (static_cast<MessageKind>(full[0])) {
                case MessageKind::CreateObject: {
                    ObjectMessage m;
                    return DecodeBody(bytes, m);
                }
                case MessageKind::SetProperties: {
                    PropertiesMessage m;
                    return DecodeBody(bytes, m);
                }
                case MessageKind::PoseUpdate: {
                    PoseMessage m;
                    return DecodeBody(bytes, m);
                }
                case MessageKind::Join: {
                    JoinMessage m;
                    return DecodeBody(bytes, m);
                }
                case MessageKind::Welcome: {
                    WelcomeMessage m;
                    return DecodeBody(bytes, m);
                }
                case MessageKind::PoseBatch: {
                    PoseBatchMessage m;
                    return DecodeBody(bytes, m);
                }
                default: {
                    BlockMessage m;
                    return DecodeBody(bytes, m);
                }
            }
        };
        ASSERT_TRUE(decodes(full)) << MessageKindName(full[0]);
        for (std::size_t length = 1; length < full.size(); ++length) {
            EXPECT_FALSE(
                decodes({full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)}))
                << MessageKindName(full[0]) << " cut at " << length;
        }
        auto longer = full;
        longer.push_back(0);
        EXPECT_FALSE(decodes(longer)) << MessageKindName(full[0]);
    }
}

// Batches split where the next pose would not fit one datagram, and decode to what went in.
TEST(RoomProtocolTest, PoseBatchesStayWithinADatagramAndRoundTrip) {
    std::vector<std::vector<std::uint8_t>> batches;
    PoseBatchWriter writer;
    for (std::uint64_t id = 1; id <= 100; ++id) {
        const auto record = PoseBatchWriter::Record({id, 1, SampleObject().poses[0]});
        if (!writer.Add(record)) {
            batches.push_back(writer.Take());
            ASSERT_TRUE(writer.Add(record));
        }
    }
    batches.push_back(writer.Take());
    EXPECT_TRUE(writer.Empty());
    ASSERT_GT(batches.size(), 1u);
    std::uint64_t next = 1;
    for (const auto& bytes : batches) {
        EXPECT_LE(bytes.size(), MaxPoseBatchBytes);
        EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(MessageKind::PoseBatch));
        PoseBatchMessage decoded;
        ASSERT_TRUE(DecodeBody(bytes, decoded));
        for (const auto& pose : decoded.poses) {
            EXPECT_EQ(pose.objectId, next++);
            EXPECT_EQ(pose.slot, 1);
            EXPECT_EQ(pose.pose.velocity, SampleObject().poses[0].velocity);
        }
    }
    EXPECT_EQ(next, 101u) << "every pose once, in order";
    PoseBatchMessage empty;
    EXPECT_FALSE(DecodeBody(std::vector<std::uint8_t>{80, 0}, empty)) << "an empty batch";
}

TEST(RoomProtocolTest, DecodersSurviveRandomBytes) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 96);
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length(random)));
        for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
        WireReader r(bytes);
        ObjectMessage object;
        PropertiesMessage properties;
        SceneModelMessage scene;
        PoseMessage pose;
        BlockMessage block;
        WireReader r1 = r, r2 = r, r3 = r, r4 = r;
        Decode(r, WireLimits{}, object);
        Decode(r1, WireLimits{}, properties);
        Decode(r2, WireLimits{}, scene);
        Decode(r3, WireLimits{}, pose);
        Decode(r4, WireLimits{}, block, true);
    }
}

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
    EXPECT_FALSE(IsValidRoomName(std::string(129, 'x'), 128));
}

TEST(RoomProtocolTest, ChangeTestComparesFloatsByTheirBits) {
    EXPECT_TRUE(SameValue(std::nanf(""), std::nanf("")));
    EXPECT_FALSE(SameValue(0.0f, -0.0f));
    EXPECT_FALSE(SameValue(std::int32_t{1}, 1.0f)) << "different types are different values";
    EXPECT_TRUE(SameValue(glm::vec3(1, 2, 3), glm::vec3(1, 2, 3)));
    EXPECT_FALSE(SameValue(glm::quat(1, 0, 0, 0), glm::quat(-1, 0, 0, 0)));
}

}  // namespace
}  // namespace tessellon
