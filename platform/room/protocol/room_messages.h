#pragma once

// The bodies of the room protocol's messages and the pieces they are made of. Each describes
// its wire form once, in Fields (see wire_fields.h); which kinds carry which body is the
// message table's business (room_protocol.h).
//
// Decoding checks everything a receiver could trip over (sizes, counts, text lengths, UTF-8,
// finite numbers, known types, sorted unique property ids); whether ids name things that exist
// is the receiver's job.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/room/protocol/property_value.h"
#include "platform/room/protocol/wire_fields.h"

namespace tessellon {

constexpr std::uint16_t RoomProtocolVersion = 3;
constexpr std::int32_t NoClient = -1;

// A room name is 1 to maxNameBytes of UTF-8 without control characters.
bool IsValidRoomName(std::string_view name, std::size_t maxNameBytes);

// ---- shared pieces ----

struct PropertySpec {
    std::uint16_t id = 0;
    PropertyType type = PropertyType::Bool;
    bool reliable = true;
    bool operator==(const PropertySpec&) const = default;
};

// One property of a model's full state: its schema entry and current value.
struct ModelProperty {
    PropertySpec spec;
    PropertyValue value;
    bool operator==(const ModelProperty&) const = default;
    template <class V>
    void Fields(V& v) {
        v(spec.id);
        v.Enum(spec.type, IsValidPropertyType, "unknown property type");
        v.Flag(spec.reliable, "reliability flag is neither 0 nor 1");
        v.Value(value, spec.type);
    }
};

// A model's full state: its schema and current values, sorted by id.
using ModelState = std::vector<ModelProperty>;

inline bool HasAscendingIds(const ModelState& state) {
    for (std::size_t i = 1; i < state.size(); ++i) {
        if (state[i - 1].spec.id >= state[i].spec.id) return false;
    }
    return true;
}

template <class V>
void ModelStateFields(V& v, ModelState& state) {
    v.List(state, v.limits.maxProperties, "model has too many properties");
    v.Check(HasAscendingIds(state), "property ids are not in ascending order");
}

// A change to one property; the type travels with the value.
struct PropertyEntry {
    std::uint16_t id = 0;
    PropertyValue value;
    bool operator==(const PropertyEntry&) const = default;
    template <class V>
    void Fields(V& v) {
        v(id);
        PropertyType type = TypeOf(value);
        v.Enum(type, IsValidPropertyType, "unknown property type");
        v.Value(value, type);
    }
};

enum class ModelScope : std::uint8_t { Scene = 1, Object = 2 };
constexpr bool IsValidModelScope(std::uint8_t raw) {
    return raw == static_cast<std::uint8_t>(ModelScope::Scene) ||
           raw == static_cast<std::uint8_t>(ModelScope::Object);
}

// Names one model of a room: a scene model by its fixed id (slot 0), or model number `slot`
// of a networked object.
struct ModelRef {
    ModelScope scope = ModelScope::Scene;
    std::uint64_t key = 0;
    std::uint8_t slot = 0;
    bool operator==(const ModelRef&) const = default;
    template <class V>
    void Fields(V& v) {
        v.Enum(scope, IsValidModelScope, "unknown model scope");
        v(key);
        v(slot);
        v.Check(scope != ModelScope::Scene || slot == 0, "scene model with a slot");
        v.Check(scope != ModelScope::Scene || key <= 0xFFFFFFFFu, "scene model id too large");
    }
};

struct ModelRefHash {
    std::size_t operator()(const ModelRef& ref) const {
        return std::hash<std::uint64_t>()(ref.key * 131 + ref.slot * 7 +
                                          static_cast<std::uint64_t>(ref.scope));
    }
};

// False for a quaternion too close to zero (or too large) to be normalised into a rotation.
inline bool IsUsableRotation(const glm::quat& q) {
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return lengthSquared > 1e-6f && lengthSquared < 1e6f;
}

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool hasVelocity = false;
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
    bool operator==(const Pose&) const = default;
    template <class V>
    void Fields(V& v) {
        v(position);
        v(rotation);
        v.Check(IsUsableRotation(rotation), "rotation is not a usable quaternion");
        v.Flag(hasVelocity, "unknown pose flags");
        if (hasVelocity) {
            v(velocity);
            v(angularVelocity);
        }
    }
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

struct ObjectState {
    std::uint64_t id = 0;
    std::string templateName;
    std::int32_t owner = NoClient;
    std::uint8_t flags = 0;
    std::vector<Pose> poses;
    std::vector<ModelState> models;
    bool operator==(const ObjectState&) const = default;
    template <class V>
    void Fields(V& v) {
        v(id);
        v.Text(templateName, v.limits.maxNameBytes);
        v.Check(!templateName.empty(), "empty template name");
        v(owner);
        v.Check(owner >= NoClient, "bad owner id");
        v.Bits(flags, ObjectFlag::Known, "unknown object options");
        v.List(poses, v.limits.maxPoses, "object has too many transforms");
        v.List(models, v.limits.maxModels, "object has too many models",
               [&v](ModelState& model) { ModelStateFields(v, model); });
    }
};

// ---- message bodies ----

// JoinComplete, ServerShutdown.
struct EmptyMessage {
    bool operator==(const EmptyMessage&) const = default;
    template <class V>
    void Fields(V&) {}
};

struct JoinMessage {
    std::uint16_t version = RoomProtocolVersion;
    std::string roomName;
    bool operator==(const JoinMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(version);
        v.Text(roomName, v.limits.maxNameBytes);
        v.Check(IsValidRoomName(roomName, v.limits.maxNameBytes), "bad room name");
    }
};

struct ClockPingMessage {
    double clientTime = 0.0;
    bool operator==(const ClockPingMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(clientTime);
    }
};

struct ClockPongMessage {
    double clientTime = 0.0;
    double serverTime = 0.0;
    bool operator==(const ClockPongMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(clientTime);
        v(serverTime);
    }
};

struct WelcomeMessage {
    std::int32_t clientId = NoClient;
    double serverTime = 0.0;
    std::string roomName;
    bool operator==(const WelcomeMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(clientId);
        v(serverTime);
        v.Text(roomName, v.limits.maxNameBytes);
        v.Check(clientId >= 0, "negative client id");
    }
};

// ClientJoined, ClientLeft.
struct ClientIdMessage {
    std::int32_t clientId = NoClient;
    bool operator==(const ClientIdMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(clientId);
    }
};

// SetProperties (client) and PropertiesChanged (server).
struct PropertiesMessage {
    ModelRef ref;
    std::vector<PropertyEntry> entries;
    bool operator==(const PropertiesMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(ref);
        v.List(entries, v.limits.maxProperties, "too many properties in one change");
        v.Check(!entries.empty(), "property change without properties");
    }
};

struct PropertiesAckMessage {
    ModelRef ref;
    std::vector<std::uint16_t> ids;
    bool operator==(const PropertiesAckMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(ref);
        v.List(ids, v.limits.maxProperties, "too many properties in one acknowledgement");
    }
};

// CreateSceneModel (client) and SceneModelState (server).
struct SceneModelMessage {
    std::uint32_t modelId = 0;
    ModelState state;
    bool operator==(const SceneModelMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(modelId);
        ModelStateFields(v, state);
    }
};

// CreateObject (client) and ObjectCreated (server).
struct ObjectMessage {
    ObjectState object;
    bool operator==(const ObjectMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(object);
    }
};

// DestroyObject, RequestOwnership, ClearOwnership (client) and ObjectDestroyed (server).
struct ObjectIdMessage {
    std::uint64_t objectId = 0;
    bool operator==(const ObjectIdMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(objectId);
    }
};

struct OwnerChangedMessage {
    std::uint64_t objectId = 0;
    std::int32_t owner = NoClient;
    bool operator==(const OwnerChangedMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(objectId);
        v(owner);
        v.Check(owner >= NoClient, "bad owner id");
    }
};

// PoseUpdate (client) and PoseChanged (server).
struct PoseMessage {
    std::uint64_t objectId = 0;
    std::uint8_t slot = 0;
    Pose pose;
    bool operator==(const PoseMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(objectId);
        v(slot);
        v(pose);
    }
};

// PoseBatch (server): the unreliable poses of several transforms, each as a PoseChanged carries
// it. A batch holds 1 to MaxPoseBatchCount poses and is kept small enough for one datagram (the
// server builds it with PoseBatchWriter).
constexpr std::size_t MaxPoseBatchCount = 255;
constexpr std::size_t MaxPoseBatchBytes = 1200;
struct PoseBatchMessage {
    std::vector<PoseMessage> poses;
    bool operator==(const PoseBatchMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v.List(poses, MaxPoseBatchCount, "too many poses in one batch");
        v.Check(!poses.empty(), "empty pose batch");
    }
};

// SendRoomMessage, SendVoiceFrame (client): bytes for the other clients of the room.
struct BlockMessage {
    std::vector<std::uint8_t> bytes;
    bool operator==(const BlockMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v.Bytes(bytes, v.limits.maxBlockBytes);
    }
};

// SetVoiceMuted (client): whether this client's microphone is sent. The service drops the
// voice frames of a client that said it is muted.
struct VoiceMutedMessage {
    bool muted = false;
    bool operator==(const VoiceMutedMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v.Flag(muted, "a mute flag that is neither 0 nor 1");
    }
};

// RoomMessageReceived, VoiceFrameReceived (server): a block relayed from its sender.
struct RelayedBlockMessage {
    std::int32_t senderId = NoClient;
    std::vector<std::uint8_t> bytes;
    bool operator==(const RelayedBlockMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v(senderId);
        v.Bytes(bytes, v.limits.maxBlockBytes);
    }
};

// ClaimRoomOwner (client): the owner ticket the backend gave this client for its room. The
// text is opaque to the client; the room service checks it (room_owner_ticket.h).
constexpr std::size_t MaxOwnerTicketBytes = 256;
struct OwnerTicketMessage {
    std::string ticket;
    bool operator==(const OwnerTicketMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v.Text(ticket, MaxOwnerTicketBytes);
    }
};

enum class RefusalReason : std::uint8_t {
    WrongVersion = 1,
    BadRoomName = 2,
    RoomFull = 3,
    ServerFull = 4,
    AlreadyJoined = 5,
};
constexpr bool IsValidRefusalReason(std::uint8_t raw) {
    return raw >= static_cast<std::uint8_t>(RefusalReason::WrongVersion) &&
           raw <= static_cast<std::uint8_t>(RefusalReason::AlreadyJoined);
}

// A request the room did not carry out because a limit of the service stood in its way (its
// memory budget): the sender's own change is undone by the messages around it, this one says
// why, for the client's log.
struct RequestRefusedMessage {
    std::string text;
    bool operator==(const RequestRefusedMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v.Text(text, v.limits.maxTextBytes);
    }
};

// Redirect (server): the server that holds the room named in the Join. A host is a name or an
// address of at most maxNameBytes, without control characters; the port is never 0.
struct RedirectMessage {
    std::string host;
    std::uint16_t port = 0;
    std::string roomName;
    bool operator==(const RedirectMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v.Text(host, v.limits.maxNameBytes);
        v.Check(IsValidRoomName(host, v.limits.maxNameBytes), "bad redirect host");
        v(port);
        v.Check(port != 0, "redirect to port 0");
        v.Text(roomName, v.limits.maxNameBytes);
        v.Check(IsValidRoomName(roomName, v.limits.maxNameBytes), "bad room name");
    }
};

struct RefusedMessage {
    RefusalReason reason = RefusalReason::WrongVersion;
    std::string text;
    bool operator==(const RefusedMessage&) const = default;
    template <class V>
    void Fields(V& v) {
        v.Enum(reason, IsValidRefusalReason, "unknown refusal reason");
        v.Text(text, v.limits.maxTextBytes);
    }
};

}  // namespace tessellon
