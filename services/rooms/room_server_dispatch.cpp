// What the room service does with each client message: the dispatch table and one handler per
// message. Kinds, names, bodies and the connection state each kind needs come from the
// protocol's table (ClientMessages); this file adds the handlers.

#include <memory>

#include "platform/engine/log.h"
#include "platform/room/ticket/room_owner_ticket.h"
#include "services/rooms/room_server.h"

namespace tessellon {

// Dispatch turns a packet's kind byte into a row of the message table, checks it against the
// connection's state and runs the matching route, which decodes the body, calls the handler and
// passes the outcome to Judge. HandleJoin sets the room and client id that the later handlers use,
// finding or creating the room first. Most of those handlers only add the sender's id and leave
// the work to the Room; voice limits and owner tickets are settled here before the Room is called.
template <MessageKind K,
          Outcome (RoomServer::*Handler)(RoomServer::Connection&, BodyOf<K>&, RoomChannel),
          RoomServer::UndecodableHandler OnUndecodable>
constexpr RoomServer::Route RoomServer::To() {
    // The lambda captures nothing, so it converts to the plain function pointer in Route and the
    // whole table can be constexpr.
    return {K, [](RoomServer& server, Connection& c, WireReader& r, RoomChannel channel) {
                BodyOf<K> m;
                // A body that fails to decode ends here, so no handler sees a half-filled message
                // and Judge is not called.
                if (!Decode(r, server._limits, m)) {
                    (server.*OnUndecodable)(c, K, r.Error());
                    return;
                }
                // Judge uses c after the handler has returned, so a handler must not erase the
                // connection, even when it turns the client away.
                server.Judge(c, K, (server.*Handler)(c, m, channel));
            }};
}

// The state is derived from the room pointer, so setting c.room in HandleJoin is what moves a
// connection to Joined.
ConnectionState RoomServer::StateOf(const Connection& c) {
    return c.room == nullptr ? ConnectionState::BeforeJoin : ConnectionState::Joined;
}

void RoomServer::Dispatch(Connection& c, std::uint8_t kind, WireReader& r, RoomChannel channel) {
    using enum MessageKind;
    // One route per row of ClientMessages, in its order.
    static constexpr std::array<Route, ClientMessageInfo.size()> Routes = {
        To<Join, &RoomServer::HandleJoin, &RoomServer::RefuseBadJoin>(),
        To<ClockPing, &RoomServer::HandleClockPing>(),
        To<SetProperties, &RoomServer::HandleSetProperties>(),
        To<CreateSceneModel, &RoomServer::HandleCreateSceneModel>(),
        To<CreateObject, &RoomServer::HandleCreateObject>(),
        To<DestroyObject, &RoomServer::HandleDestroyObject>(),
        To<RequestOwnership, &RoomServer::HandleRequestOwnership>(),
        To<ClearOwnership, &RoomServer::HandleClearOwnership>(),
        To<PoseUpdate, &RoomServer::HandlePoseUpdate>(),
        To<SendRoomMessage, &RoomServer::HandleSendRoomMessage>(),
        To<SendVoiceFrame, &RoomServer::HandleSendVoiceFrame>(),
        To<SetVoiceMuted, &RoomServer::HandleSetVoiceMuted>(),
        To<ClaimRoomOwner, &RoomServer::HandleClaimRoomOwner>(),
    };
    // Routes is indexed by info->index below; a row out of order would decode one kind's body as
    // another's, so a mismatch stops the build.
    static_assert(RoutesFollow(Routes, ClientMessageInfo),
                  "one route per client message, in the order of ClientMessages");

    // A kind outside the client range is not looked up; it ends as null, just like one without a
    // row.
    const MessageInfo* info = IsInClientRange(kind) ? FindMessage(kind) : nullptr;
    if (info == nullptr) {
        Bad(c, "packet of unknown kind " + std::to_string(kind));
        return;
    }
    const ConnectionState state = StateOf(c);
    // Handlers dereference c.room without a null test, relying on this check and on their row in
    // ClientMessages requiring Joined.
    if (!Allows(info->needs, state)) {
        Bad(c, std::string(info->name) + " " + DescribeState(state));
        return;
    }
    Routes[info->index].run(*this, c, r, channel);
}

void RoomServer::BadBody(Connection& c, MessageKind kind, const char* why) {
    Bad(c, std::string(MessageKindName(kind)) + ": " + why);
}

// The reason code is BadRoomName whichever field failed to decode; only the text tells them apart.
void RoomServer::RefuseBadJoin(Connection& c, MessageKind, const char* why) {
    Refuse(c, RefusalReason::BadRoomName, std::string("bad join request: ") + why);
}

// ---- handlers ----

Outcome RoomServer::HandleJoin(Connection& c, JoinMessage& m, RoomChannel) {
    // Checked first, so a client of another version neither gets redirected nor uses up its
    // address's room allowance. Refuse has already answered it, hence the empty outcome, the same
    // one a success returns.
    if (m.version != RoomProtocolVersion) {
        Refuse(c, RefusalReason::WrongVersion,
               "protocol version " + std::to_string(m.version) + " is not " +
                   std::to_string(RoomProtocolVersion));
        return {};
    }
    // Must come before the lookup, or a room held by another server would be created here too.
    if (RedirectJoin(c, m.roomName)) return {};
    auto it = _rooms.find(m.roomName);
    if (it == _rooms.end()) {
        // A flood of new names from one address is held back before it can crowd the rooms
        // of others; idle rooms give way to new ones, oldest first.
        if (!MayOpenRoom(c.address, Now())) {
            Refuse(c, RefusalReason::ServerFull,
                   "this address opened too many new rooms; try again in a minute");
            return {};
        }
        // Eviction is tried only at the cap: with maxRooms at 100 and 100 rooms held, one idle
        // room goes and the new one brings the count back to 100; if all have clients, the join is
        // refused.
        if (_rooms.size() >= _settings.maxRooms && !EvictIdleRoom()) {
            Refuse(c, RefusalReason::ServerFull, "the room service holds the most rooms it may");
            return {};
        }
        // RoomOutbox is a private base, so the cast has to be made here, inside a member;
        // make_unique could not convert the reference itself. The map holds pointers, so a Room
        // stays at its address when the map rehashes and c.room remains valid.
        it = _rooms
                 .emplace(m.roomName,
                          std::make_unique<Room>(m.roomName, _settings.RoomLimitsValue(),
                                                 static_cast<RoomOutbox&>(*this), _memory))
                 .first;
    }
    Room& room = *it->second;
    if (room.IsFull()) {
        Refuse(c, RefusalReason::RoomFull, "room \"" + m.roomName + "\" is full");
        return {};
    }
    // Must run before Join, while the count is still zero and EmptySince still matches the stored
    // key. For a room just created there is no entry and the erase does nothing.
    if (room.ClientCount() == 0) _idleRooms.erase({room.EmptySince(), room.Name()});
    c.room = &room;
    c.clientId = room.Join(c.id, UnixSeconds());
    Log::Info("Client " + std::to_string(c.clientId) + " joined room \"" + room.Name() + "\" (" +
              std::to_string(room.ClientCount()) + " in it)");
    return {};
}

Outcome RoomServer::HandleClockPing(Connection& c, ClockPingMessage& m, RoomChannel channel) {
    // The client's own time goes back unchanged beside the server's, which is the same clock that
    // Join is given.
    SendOne(c, channel, Encode<MessageKind::ClockPong>({m.clientTime, UnixSeconds()}));
    return {};
}

Outcome RoomServer::HandleSetProperties(Connection& c, PropertiesMessage& m, RoomChannel channel) {
    // The sender's id comes from the connection, not the body, so a client cannot act under
    // another's id; the handlers below do the same.
    return c.room->SetProperties(c.clientId, m, channel);
}

Outcome RoomServer::HandleCreateSceneModel(Connection& c, SceneModelMessage& m, RoomChannel) {
    return c.room->CreateSceneModel(c.clientId, m);
}

Outcome RoomServer::HandleCreateObject(Connection& c, ObjectMessage& m, RoomChannel) {
    return c.room->CreateObject(c.clientId, m.object);
}

Outcome RoomServer::HandleDestroyObject(Connection& c, ObjectIdMessage& m, RoomChannel) {
    return c.room->DestroyObject(c.clientId, m.objectId);
}

Outcome RoomServer::HandleRequestOwnership(Connection& c, ObjectIdMessage& m, RoomChannel) {
    return c.room->RequestOwnership(c.clientId, m.objectId);
}

Outcome RoomServer::HandleClearOwnership(Connection& c, ObjectIdMessage& m, RoomChannel) {
    return c.room->ClearOwnership(c.clientId, m.objectId);
}

Outcome RoomServer::HandlePoseUpdate(Connection& c, PoseMessage& m, RoomChannel channel) {
    return c.room->UpdatePose(c.clientId, m, channel);
}

Outcome RoomServer::HandleSendRoomMessage(Connection& c, BlockMessage& m, RoomChannel channel) {
    return c.room->RelayRoomMessage(c.clientId, std::move(m.bytes), channel);
}

Outcome RoomServer::HandleSendVoiceFrame(Connection& c, BlockMessage& m, RoomChannel) {
    // A frame of exactly the maximum size passes. Larger ones are Malformed, which counts towards
    // a kick, even from a muted client, and they are not added to voiceDrops.
    if (m.bytes.size() > _settings.maxVoiceFrameBytes) {
        return {Verdict::Malformed, "a voice frame of " + std::to_string(m.bytes.size()) +
                                        " bytes, more than the " +
                                        std::to_string(_settings.maxVoiceFrameBytes) + " allowed"};
    }
    // A client that said it is muted sends nothing; one that sends faster than anyone speaks is
    // held to the pace of speech. Both are dropped here, before anyone else pays for them.
    if (c.voiceMuted) {
        ++_stats.voiceDrops;
        return {Verdict::Refused, "voice sent while muted"};
    }
    // The limiter is asked with the frame's size in bytes, after the mute check, so muted frames
    // do not use up the speaker's allowance.
    if (!c.voiceLimiter.Allow(static_cast<double>(m.bytes.size()), Now())) {
        ++_stats.voiceDrops;
        return {Verdict::Refused, "voice faster than a speaker talks"};
    }
    ++_stats.voiceFramesRelayed;
    return c.room->RelayVoiceFrame(c.clientId, std::move(m.bytes));
}

Outcome RoomServer::HandleSetVoiceMuted(Connection& c, VoiceMutedMessage& m, RoomChannel) {
    c.voiceMuted = m.muted;
    return {};
}

Outcome RoomServer::HandleClaimRoomOwner(Connection& c, OwnerTicketMessage& m, RoomChannel) {
    if (_settings.roomTicketSecret.empty()) {
        return {Verdict::Refused, "owner tickets are not checked (no ticket secret is set)"};
    }
    // The room name is taken from the joined room, not from the message, so a client can claim
    // only the room it is in.
    const auto check = RoomOwnerTicket::Verify(_settings.roomTicketSecret, c.room->Name(), m.ticket,
                                               RoomOwnerTicket::Now());
    if (check != RoomOwnerTicket::Check::Valid) {
        return {Verdict::Refused, std::string("owner ticket ") + RoomOwnerTicket::Describe(check)};
    }
    c.room->AddOwner(c.clientId);
    Log::Info("Client " + std::to_string(c.clientId) + " owns room \"" + c.room->Name() + "\"");
    return {};
}

}  // namespace tessellon
