#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/room/protocol/room_protocol.h"
#include "services/rooms/room.h"
#include "services/rooms/room_placement.h"

namespace tessellon {

// Everything tessellon-rooms can be told. Each setting comes from its command-line flag, else
// its environment variable, else the default shown.
struct RoomServerSettings {
    std::string host = "127.0.0.1";                // --listen HOST:PORT, TESSELLON_ROOMS_LISTEN
    std::uint16_t port = DefaultRoomPort;          // port 0 picks a free one
    std::size_t maxClientsPerRoom = 32;            // --max-clients-per-room
    std::size_t maxConnections = 4000;             // --max-connections (the transport caps at 4095)
    std::size_t maxConnectionsPerAddress = 64;     // --max-connections-per-address
    std::size_t maxRooms = 10000;                  // --max-rooms, idle rooms included
    std::size_t maxObjectsPerRoom = 10000;         // --max-objects-per-room
    std::size_t maxMessageBytes = 64 * 1024;       // --max-message-bytes, one client packet
    double maxMessagesPerSecond = 1000.0;          // --max-messages-per-second, per client
    double maxBytesPerSecond = 4.0 * 1024 * 1024;  // --max-bytes-per-second, per client
    int maxBadPackets = 20;                        // --max-bad-packets before a client is dropped
    // Voice, per client: speech is 50 frames a second of some 60 bytes each; these leave room
    // for bursts after a stall and for louder speech, and stop a client that floods.
    double maxVoiceFramesPerSecond = 60.0;   // --max-voice-frames-per-second
    double maxVoiceBytesPerSecond = 8192.0;  // --max-voice-bytes-per-second
    std::size_t maxVoiceFrameBytes = 1024;   // --max-voice-frame-bytes, one frame
    double idleSeconds = 60.0;               // --idle-seconds an empty room is kept
    double joinTimeoutSeconds = 3.0;         // --join-timeout-seconds
    // --new-rooms-per-minute: rooms one address may open (a bucket that refills evenly).
    double newRoomsPerMinute = 30.0;
    // --max-room-bytes, --max-service-bytes: what the objects and models of one room, and of
    // all rooms together, may hold; a request beyond either is refused.
    std::size_t maxRoomBytes = std::size_t{16} << 20;
    std::size_t maxServiceBytes = std::size_t{512} << 20;
    // --pose-interval-seconds: unreliable poses are relayed on this tick, the newest of each
    // transform in one batch per client; 0 relays them after every poll of the transport.
    double poseIntervalSeconds = 1.0 / 60.0;
    // --room-ticket-secret, TESSELLON_ROOMS_ROOM_TICKET_SECRET: the secret the backend signs
    // owner tickets with (at least 16 bytes; never logged). Unset, the service knows no room
    // owners and guards nothing of the room rules (logged as a warning at start).
    std::string roomTicketSecret;
    // --servers HOST:PORT,..., TESSELLON_ROOMS_SERVERS: the room servers of a group, this one
    // among them; each room lives on one of them (room_placement.h) and the others send its
    // players there. Empty: this server holds every room, alone.
    std::vector<RoomServerEntry> servers;
    // --self HOST:PORT, TESSELLON_ROOMS_SELF: this server's entry in the list, when it is not
    // the listen address itself (listening on 0.0.0.0, or behind another name).
    std::optional<RoomServerEntry> self;
    // --peer-silence-seconds: a peer of the group that has not answered a probe for this long
    // is taken for down, and its rooms go to the next server of each room's order. Well below
    // a client's transport time-out (5 s), so that a player who lost a server rejoins where
    // every server already agrees the room now lives.
    double peerSilenceSeconds = 2.5;

    WireLimits Limits() const;
    RoomLimits RoomLimitsValue() const;
};

struct RoomServerSettingsResult {
    std::optional<RoomServerSettings> settings;
    std::string error;  // set when settings is empty and neither help nor version is asked
    bool help = false;
    bool version = false;
};

using EnvironmentLookup = std::function<const char*(const char*)>;

// args: the arguments after the program name. An option without its value (at the end, or
// followed by another option) and an option that does not exist are refused with different
// reasons.
RoomServerSettingsResult ParseRoomServerSettings(std::span<const std::string> args,
                                                 const EnvironmentLookup& environment);
// The options with what their values are, their defaults and their environment variables.
std::string RoomServerUsage();

}  // namespace tessellon
