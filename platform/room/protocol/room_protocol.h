#pragma once

// The wire protocol between the room service and its clients. Every ENet packet holds one
// message: a kind byte followed by the body of that kind. Numbers are little-endian; texts and
// byte blocks carry a 32-bit length. Client kinds are below 64, server kinds from 64 on, so a
// receiver rejects a message meant for the other side.
//
// Each message is described once, in the table of its direction below: its kind, its name (for
// logs), its body type (whose Fields is the one description of the wire form, room_messages.h)
// and the state its receiver's end of the connection must be in. Encode<Kind> takes exactly the
// body of its kind; each receiver has a dispatch table of handlers that is checked at compile
// time against its direction's table, kind by kind (RoutesFollow), and refuses a message that
// arrives in a state its row does not allow.
//
// A new message: an enumerator of MessageKind, a row at the end of its direction's table, a
// body with Fields (or an existing body), and its handler in the receiver's dispatch table
// (services/rooms/room_server_dispatch.cpp, platform/room/client/room_client_dispatch.cpp),
// which does not compile until the handler is there. The protocol tests cover it by itself.

#include <array>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/room/protocol/room_messages.h"
#include "platform/room/protocol/wire_fields.h"
#include "platform/room/protocol/wire_writer.h"

namespace tessellon {

constexpr std::uint16_t DefaultRoomPort = 8421;
constexpr const char* DefaultRoomHost = "127.0.0.1";

// ENet channels. Reliable and unreliable carry the same messages; the channel a message came
// on is its reliability. Voice frames have a channel of their own so that they never hold up
// (or are held up by) state traffic.
enum class RoomChannel : std::uint8_t { Reliable = 0, Unreliable = 1, Voice = 2 };
constexpr std::size_t RoomChannelCount = 3;

// The reliability a message arrived with: anything but the reliable channel is unreliable.
constexpr RoomChannel ReliabilityOf(std::uint8_t channelId) {
    return channelId == static_cast<std::uint8_t>(RoomChannel::Reliable) ? RoomChannel::Reliable
                                                                         : RoomChannel::Unreliable;
}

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
    SetVoiceMuted = 12,
    ClaimRoomOwner = 13,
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
    RequestRefused = 81,
    Redirect = 82,
};

// Where a connection stands, as its receiving end sees it. On the server a connection has
// joined once its Join put it in a room; on the client, once the Welcome gave it its client id.
enum class ConnectionState : std::uint8_t { BeforeJoin = 1, Joined = 2 };
// "before joining a room", "after joining a room".
const char* DescribeState(ConnectionState state);

// The states in which a message may arrive; any other arrival is a protocol error.
enum class StateNeeded : std::uint8_t { BeforeJoin = 1, Joined = 2, Any = 3 };
constexpr bool Allows(StateNeeded needed, ConnectionState state) {
    return (static_cast<std::uint8_t>(needed) & static_cast<std::uint8_t>(state)) != 0;
}

// One row of a message table: the kind, the body type it carries, its name and the state it
// needs at its receiver.
template <MessageKind K, class B>
struct Message {
    static constexpr MessageKind Kind = K;
    using Body = B;
    const char* name;
    StateNeeded needs;
};

struct RoomMessageTables {
    using enum MessageKind;
    using enum StateNeeded;

    // client -> server, in kind order. A connection may ping the clock before it joins, so that
    // its first sample is ready by the time the room state has arrived.
    static constexpr std::tuple ToServer{
        Message<Join, JoinMessage>{"Join", BeforeJoin},
        Message<ClockPing, ClockPingMessage>{"ClockPing", Any},
        Message<SetProperties, PropertiesMessage>{"SetProperties", Joined},
        Message<CreateSceneModel, SceneModelMessage>{"CreateSceneModel", Joined},
        Message<CreateObject, ObjectMessage>{"CreateObject", Joined},
        Message<DestroyObject, ObjectIdMessage>{"DestroyObject", Joined},
        Message<RequestOwnership, ObjectIdMessage>{"RequestOwnership", Joined},
        Message<ClearOwnership, ObjectIdMessage>{"ClearOwnership", Joined},
        Message<PoseUpdate, PoseMessage>{"PoseUpdate", Joined},
        Message<SendRoomMessage, BlockMessage>{"SendRoomMessage", Joined},
        Message<SendVoiceFrame, BlockMessage>{"SendVoiceFrame", Joined},
        Message<SetVoiceMuted, VoiceMutedMessage>{"SetVoiceMuted", Joined},
        // Sent right behind Join, so that it is handled as soon as the connection is in its
        // room (the channel keeps their order).
        Message<ClaimRoomOwner, OwnerTicketMessage>{"ClaimRoomOwner", Joined},
    };

    // server -> client, in kind order. Before its Welcome a client hears only the clock, a
    // refusal, a redirect or the shutdown.
    static constexpr std::tuple ToClient{
        Message<Welcome, WelcomeMessage>{"Welcome", BeforeJoin},
        Message<JoinComplete, EmptyMessage>{"JoinComplete", Joined},
        Message<ClockPong, ClockPongMessage>{"ClockPong", Any},
        Message<ClientJoined, ClientIdMessage>{"ClientJoined", Joined},
        Message<ClientLeft, ClientIdMessage>{"ClientLeft", Joined},
        Message<PropertiesChanged, PropertiesMessage>{"PropertiesChanged", Joined},
        Message<PropertiesAck, PropertiesAckMessage>{"PropertiesAck", Joined},
        Message<SceneModelState, SceneModelMessage>{"SceneModelState", Joined},
        Message<ObjectCreated, ObjectMessage>{"ObjectCreated", Joined},
        Message<ObjectDestroyed, ObjectIdMessage>{"ObjectDestroyed", Joined},
        Message<OwnerChanged, OwnerChangedMessage>{"OwnerChanged", Joined},
        Message<PoseChanged, PoseMessage>{"PoseChanged", Joined},
        Message<RoomMessageReceived, RelayedBlockMessage>{"RoomMessageReceived", Joined},
        Message<VoiceFrameReceived, RelayedBlockMessage>{"VoiceFrameReceived", Joined},
        Message<Refused, RefusedMessage>{"Refused", Any},
        Message<ServerShutdown, EmptyMessage>{"ServerShutdown", Any},
        Message<PoseBatch, PoseBatchMessage>{"PoseBatch", Joined},
        Message<RequestRefused, RequestRefusedMessage>{"RequestRefused", Joined},
        // Answers a Join sent to a server that does not hold the room: the client goes to the
        // named server instead, before it is in any room.
        Message<Redirect, RedirectMessage>{"Redirect", BeforeJoin},
    };
};

inline constexpr const auto& ClientMessages = RoomMessageTables::ToServer;
inline constexpr const auto& ServerMessages = RoomMessageTables::ToClient;
using ClientMessageTable = std::remove_cvref_t<decltype(ClientMessages)>;
using ServerMessageTable = std::remove_cvref_t<decltype(ServerMessages)>;

// Client kinds are below 64, server kinds from 64 on.
constexpr bool IsInClientRange(std::uint8_t kind) {
    return kind < 64;
}

// A table row without its body type, for lookups at run time. `index` is the row's place in
// its table, which is also its place in the receiver's dispatch table.
struct MessageInfo {
    MessageKind kind;
    const char* name;
    StateNeeded needs;
    std::size_t index;
};

namespace room_protocol_detail {

template <class Table>
constexpr auto InfoOf(const Table& table) {
    return std::apply(
        [](const auto&... rows) {
            std::size_t index = 0;
            return std::array<MessageInfo, sizeof...(rows)>{
                MessageInfo{rows.Kind, rows.name, rows.needs, index++}...};
        },
        table);
}

template <MessageKind K, class Table, std::size_t I = 0>
constexpr std::size_t RowOf() {
    if constexpr (I == std::tuple_size_v<Table>) {
        return I;
    } else if constexpr (std::tuple_element_t<I, Table>::Kind == K) {
        return I;
    } else {
        return RowOf<K, Table, I + 1>();
    }
}

template <MessageKind K>
using TableOf = std::conditional_t<IsInClientRange(static_cast<std::uint8_t>(K)),
                                   ClientMessageTable, ServerMessageTable>;

template <MessageKind K>
struct BodyOfKind {
    static constexpr std::size_t Row = RowOf<K, TableOf<K>>();
    static_assert(Row < std::tuple_size_v<TableOf<K>>, "this kind is in no message table");
    using Type = typename std::tuple_element_t<Row, TableOf<K>>::Body;
};

}  // namespace room_protocol_detail

inline constexpr auto ClientMessageInfo = room_protocol_detail::InfoOf(ClientMessages);
inline constexpr auto ServerMessageInfo = room_protocol_detail::InfoOf(ServerMessages);

// The body type that a kind carries.
template <MessageKind K>
using BodyOf = typename room_protocol_detail::BodyOfKind<K>::Type;

// The row of a kind in either table; null for a byte that is no message kind.
const MessageInfo* FindMessage(std::uint8_t kind);
// "unknown" for a byte that is no message kind.
const char* MessageKindName(std::uint8_t kind);
inline const char* MessageKindName(MessageKind kind) {
    return MessageKindName(static_cast<std::uint8_t>(kind));
}
constexpr bool IsClientKind(std::uint8_t kind) {
    for (const auto& info : ClientMessageInfo) {
        if (static_cast<std::uint8_t>(info.kind) == kind) return true;
    }
    return false;
}
constexpr bool IsServerKind(std::uint8_t kind) {
    for (const auto& info : ServerMessageInfo) {
        if (static_cast<std::uint8_t>(info.kind) == kind) return true;
    }
    return false;
}

// The kind byte and the body; the type of `body` is fixed by the kind.
template <MessageKind K>
std::vector<std::uint8_t> Encode(const BodyOf<K>& body = {}) {
    WireWriter writer(64);
    writer.U8(static_cast<std::uint8_t>(K));
    WriteFields(writer, body);
    return writer.Take();
}

// True when a receiver's dispatch table has one route per row of its direction's table, in the
// same order and for the same kinds. Route is any type with a `kind` member.
template <class Route, std::size_t N, std::size_t M>
constexpr bool RoutesFollow(const std::array<Route, N>& routes,
                            const std::array<MessageInfo, M>& table) {
    if (N != M) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (routes[i].kind != table[i].kind) return false;
    }
    return true;
}

namespace room_protocol_detail {

template <std::size_t N>
constexpr bool KindsAscendWithin(const std::array<MessageInfo, N>& table, int first, int last) {
    int previous = first - 1;
    for (const auto& info : table) {
        const int kind = static_cast<int>(info.kind);
        if (kind <= previous || kind > last) return false;
        previous = kind;
    }
    return true;
}

constexpr bool NamesAreDistinct() {
    std::array<std::string_view, ClientMessageInfo.size() + ServerMessageInfo.size()> names{};
    std::size_t count = 0;
    for (const auto& info : ClientMessageInfo) names[count++] = info.name;
    for (const auto& info : ServerMessageInfo) names[count++] = info.name;
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i].empty()) return false;
        for (std::size_t k = 0; k < i; ++k) {
            if (names[i] == names[k]) return false;
        }
    }
    return true;
}

static_assert(KindsAscendWithin(ClientMessageInfo, 1, 63),
              "client kinds are 1 to 63, each once, in ascending order");
static_assert(KindsAscendWithin(ServerMessageInfo, 64, 255),
              "server kinds are 64 to 255, each once, in ascending order");
static_assert(NamesAreDistinct(), "every message has a name of its own");

}  // namespace room_protocol_detail

}  // namespace tessellon
