#pragma once

// The wire protocol between the room service and its clients. Every ENet packet holds one
// message: a kind byte followed by the body of that kind. Numbers are little-endian; texts and
// byte blocks carry a 32-bit length. Client kinds are below 64, server kinds from 64 on, so a
// receiver rejects a message meant for the other side.
//
// Decoders check everything a receiver could trip over (sizes, counts, text lengths, UTF-8,
// finite numbers, known types, sorted unique property ids, no trailing bytes) and never read
// past the packet; whether ids name things that exist is the receiver's job.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/room/protocol/property_value.h"
#include "platform/room/protocol/wire_reader.h"
#include "platform/room/protocol/wire_writer.h"

namespace tessellon {

constexpr std::uint16_t RoomProtocolVersion = 2;
constexpr std::uint16_t DefaultRoomPort = 8421;
constexpr const char* DefaultRoomHost = "127.0.0.1";

// ENet channels. Reliable and unreliable carry the same messages; the channel a message came
// on is its reliability. Voice frames have a channel of their own so that they never hold up
// (or are held up by) state traffic.
enum class RoomChannel : std::uint8_t { Reliable = 0, Unreliable = 1, Voice = 2 };
constexpr std::size_t RoomChannelCount = 3;

enum class MessageKind : std::uint8_t {
    // client -> server
    Join = 1,
    ClockPing = 2,
    SetProperties = 3,
    CreateSceneModel = 4,
    CreateObject = 5,
    DestroyObject = 6,
    RequestOwnership = 7,
    ClearOwnership = 8,
    PoseUpdate = 9,
    SendRoomMessage = 10,
    SendVoiceFrame = 11,
    // server -> client
    Welcome = 64,
    JoinComplete = 65,
    ClockPong = 66,
    ClientJoined = 67,
    ClientLeft = 68,
    PropertiesChanged = 69,
    PropertiesAck = 70,
    SceneModelState = 71,
    ObjectCreated = 72,
    ObjectDestroyed = 73,
    OwnerChanged = 74,
    PoseChanged = 75,
    RoomMessageReceived = 76,
    VoiceFrameReceived = 77,
    Refused = 78,
    ServerShutdown = 79,
    PoseBatch = 80,
};

const char* MessageKindName(std::uint8_t kind);
constexpr bool IsClientKind(std::uint8_t kind) {
    return kind >= 1 && kind <= 11;
}
constexpr bool IsServerKind(std::uint8_t kind) {
    return kind >= 64 && kind <= 80;
}

// Caps a decoder enforces; the server takes its values from its settings.
struct WireLimits {
    std::size_t maxNameBytes = 128;         // room names and template names
    std::size_t maxTextBytes = 16 * 1024;   // a text property
    std::size_t maxBlockBytes = 60 * 1024;  // a room message or a voice frame
    std::size_t maxProperties = 64;         // per model
    std::size_t maxModels = 16;             // per networked object
    std::size_t maxPoses = 8;               // networked transforms per object
};

// ---- shared pieces ----

struct PropertySpec {
    std::uint16_t id = 0;
    PropertyType type = PropertyType::Bool;
    bool reliable = true;
    bool operator==(const PropertySpec&) const = default;
};

// A model's full state: its schema and current values, sorted by id.
struct ModelProperty {
    PropertySpec spec;
    PropertyValue value;
};
using ModelState = std::vector<ModelProperty>;

// A change to one property; the type travels with the value.
struct PropertyEntry {
    std::uint16_t id = 0;
    PropertyValue value;
};

enum class ModelScope : std::uint8_t { Scene = 1, Object = 2 };

// Names one model of a room: a scene model by its fixed id (slot 0), or model number `slot`
// of a networked object.
struct ModelRef {
    ModelScope scope = ModelScope::Scene;
    std::uint64_t key = 0;
    std::uint8_t slot = 0;
    bool operator==(const ModelRef&) const = default;
};

struct ModelRefHash {
    std::size_t operator()(const ModelRef& ref) const {
        return std::hash<std::uint64_t>()(ref.key * 131 + ref.slot * 7 +
                                          static_cast<std::uint64_t>(ref.scope));
    }
};

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool hasVelocity = false;
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
};

// Options of a networked object (bit flags on the wire).
struct ObjectFlag {
    static constexpr std::uint8_t PreventOwnershipTakeover = 1 << 0;
    static constexpr std::uint8_t DestroyWhenOwnerLeaves = 1 << 1;
    static constexpr std::uint8_t DestroyWhenLastClientLeaves = 1 << 2;
    // One per client, owned by it for life: takeover prevented, destroyed when it leaves.
    static constexpr std::uint8_t IsAvatar = 1 << 3;
    static constexpr std::uint8_t Known = 0x0F;
};

// Object ids are made by the creating client without a round trip: its client id in the upper
// 32 bits and its own counter in the lower 32.
constexpr std::uint64_t MakeObjectId(std::int32_t clientId, std::uint32_t counter) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(clientId)) << 32) | counter;
}
constexpr std::int32_t ObjectIdCreator(std::uint64_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id >> 32));
}

constexpr std::int32_t NoClient = -1;

struct ObjectState {
    std::uint64_t id = 0;
    std::string templateName;
    std::int32_t owner = NoClient;
    std::uint8_t flags = 0;
    std::vector<Pose> poses;
    std::vector<ModelState> models;
};

// ---- message bodies ----

struct JoinMessage {
    std::uint16_t version = RoomProtocolVersion;
    std::string roomName;
};
struct ClockPingMessage {
    double clientTime = 0.0;
};
struct ClockPongMessage {
    double clientTime = 0.0;
    double serverTime = 0.0;
};
struct WelcomeMessage {
    std::int32_t clientId = NoClient;
    double serverTime = 0.0;
    std::string roomName;
};
struct ClientIdMessage {
    std::int32_t clientId = NoClient;
};
// SetProperties (client) and PropertiesChanged (server).
struct PropertiesMessage {
    ModelRef ref;
    std::vector<PropertyEntry> entries;
};
struct PropertiesAckMessage {
    ModelRef ref;
    std::vector<std::uint16_t> ids;
};
// CreateSceneModel (client) and SceneModelState (server).
struct SceneModelMessage {
    std::uint32_t modelId = 0;
    ModelState state;
};
// CreateObject (client) and ObjectCreated (server).
struct ObjectMessage {
    ObjectState object;
};
// DestroyObject, RequestOwnership, ClearOwnership (client) and ObjectDestroyed (server).
struct ObjectIdMessage {
    std::uint64_t objectId = 0;
};
struct OwnerChangedMessage {
    std::uint64_t objectId = 0;
    std::int32_t owner = NoClient;
};
// PoseUpdate (client) and PoseChanged (server).
struct PoseMessage {
    std::uint64_t objectId = 0;
    std::uint8_t slot = 0;
    Pose pose;
};
// PoseBatch (server): the unreliable poses of several transforms, each as a PoseChanged carries
// it. A batch holds 1 to MaxPoseBatchCount poses and is kept small enough for one datagram.
struct PoseBatchMessage {
    std::vector<PoseMessage> poses;
};
constexpr std::size_t MaxPoseBatchCount = 255;
constexpr std::size_t MaxPoseBatchBytes = 1200;

// Builds PoseBatch messages from poses encoded once, so that one pose can go into the batches
// of many receivers without being encoded again.
class PoseBatchWriter {
public:
    // One pose as it appears inside a batch.
    static std::vector<std::uint8_t> Record(const PoseMessage& m);
    // False, leaving the batch as it was, when the record does not fit; the caller sends what
    // Take() returns and adds it to the next batch. A lone record always fits.
    bool Add(std::span<const std::uint8_t> record);
    bool Empty() const { return _count == 0; }
    // The finished message; the writer is empty afterwards.
    std::vector<std::uint8_t> Take();

private:
    std::vector<std::uint8_t> _bytes;
    std::size_t _count = 0;
};

// SendRoomMessage / SendVoiceFrame (client: senderId unused, not on the wire) and
// RoomMessageReceived / VoiceFrameReceived (server).
struct BlockMessage {
    std::int32_t senderId = NoClient;
    std::vector<std::uint8_t> bytes;
};

enum class RefusalReason : std::uint8_t {
    WrongVersion = 1,
    BadRoomName = 2,
    RoomFull = 3,
    ServerFull = 4,
    AlreadyJoined = 5,
};
struct RefusedMessage {
    RefusalReason reason = RefusalReason::WrongVersion;
    std::string text;
};

// ---- encoding ----
// Each Encode writes the kind byte and the body. Each Decode reads a body (after the kind byte)
// and returns false, with the reader's Error() set, when the body is malformed or does not end
// where the packet ends.

std::vector<std::uint8_t> EncodeEmpty(MessageKind kind);
std::vector<std::uint8_t> Encode(MessageKind kind, const JoinMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const ClockPingMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const ClockPongMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const WelcomeMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const ClientIdMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const PropertiesMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const PropertiesAckMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const SceneModelMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const ObjectMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const ObjectIdMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const OwnerChangedMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const PoseMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const BlockMessage& m);
std::vector<std::uint8_t> Encode(MessageKind kind, const RefusedMessage& m);

bool Decode(WireReader& r, const WireLimits& limits, JoinMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, ClockPingMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, ClockPongMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, WelcomeMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, ClientIdMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, PropertiesMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, PropertiesAckMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, SceneModelMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, ObjectMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, ObjectIdMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, OwnerChangedMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, PoseMessage& m);
bool Decode(WireReader& r, const WireLimits& limits, PoseBatchMessage& m);
// withSender: the server form (RoomMessageReceived, VoiceFrameReceived) starts with the sender.
bool Decode(WireReader& r, const WireLimits& limits, BlockMessage& m, bool withSender);
bool Decode(WireReader& r, const WireLimits& limits, RefusedMessage& m);
// Empty bodies: true when nothing follows the kind byte.
bool DecodeEmpty(WireReader& r);

// A room name is 1 to maxNameBytes of UTF-8 without control characters.
bool IsValidRoomName(std::string_view name, std::size_t maxNameBytes);

}  // namespace tessellon
