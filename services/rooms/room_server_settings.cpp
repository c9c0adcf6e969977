/*
 * Keeps one table of options, each with its flag, environment variable, parser and printer, and
 * uses it to read the environment, to match the command-line arguments and to write the usage
 * text. Parsing fills a local copy of the default settings, first from the environment and then
 * from the arguments, so a flag wins. The first error ends it with a message that names its
 * source. Two small conversions turn the settings into the limits for the wire and for one room.
 */
#include "services/rooms/room_server_settings.h"

#include "platform/room/ticket/room_owner_ticket.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessellon {
namespace {

using Apply = std::function<std::string(RoomServerSettings&, std::string_view)>;
using Show = std::function<std::string(const RoomServerSettings&)>;

// One row of the table below. Both parsing and the usage text loop over these rows, so a new
// setting needs a field in RoomServerSettings and a row, and no change to the loops.
struct Option {
    const char* flag;
    const char* environment;
    const char* value;  // what the value is, for the usage: "HOST:PORT", "N", "SECONDS"
    const char* help;
    // Parses the text into the settings; returns an error text or empty.
    Apply apply;
    // The setting's value as text, for the defaults in the usage.
    Show show;
};

// Succeeds only if the whole text is one number: text left over, as in 12x, empty text and a
// number too large for T all fail. std::from_chars takes no leading space or plus sign, and no
// minus sign for unsigned types, so -1 for a std::size_t is refused instead of wrapping round.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Splits at the last colon, so the host may hold colons itself: ::1:7000 gives host ::1 and port
// 7000. A missing colon or an empty host is refused, while port 0 passes. Both fields are written
// only after all checks, so a refused text leaves the settings as they were.
std::string ParseListen(RoomServerSettings& s, std::string_view text) {
    const auto colon = text.rfind(':');
    unsigned port = 0;
    if (colon == std::string_view::npos || colon == 0 ||
        !ParseNumber(text.substr(colon + 1), port) || port > 65535) {
        return "expects HOST:PORT with a port from 0 to 65535";
    }
    s.host = std::string(text.substr(0, colon));
    s.port = static_cast<std::uint16_t>(port);
    return {};
}

std::string ShowListen(const RoomServerSettings& s) {
    return s.host + ":" + std::to_string(s.port);
}

// Makes the printer for a numeric field. The lambda captures the member pointer by value, since it
// outlives this call inside the table.
template <class T>
Show Shown(T RoomServerSettings::*field) {
    return [=](const RoomServerSettings& s) {
        if constexpr (std::is_floating_point_v<T>) {
            // std::to_chars writes the shortest text that reads back as the same double, so 2.5
            // shows as 2.5 where std::to_string would give 2.500000. Such text needs at most 24
            // characters, so it fits.
            std::array<char, 32> text{};
            const auto end = std::to_chars(text.data(), text.data() + text.size(), s.*field).ptr;
            return std::string(text.data(), end);
        } else {
            return std::to_string(s.*field);
        }
    };
}

// Makes the parser for a whole-number field; both bounds are allowed values. Callers name T
// because plain literals such as 1 and 4095 are int and would clash with a std::size_t field in
// deduction. The field changes only when the number fits: 5000 for --max-connections gives an
// error and keeps the earlier value.
template <class T>
Apply Count(T RoomServerSettings::*field, T minimum, T maximum) {
    return [=](RoomServerSettings& s, std::string_view text) -> std::string {
        T value{};
        if (!ParseNumber(text, value) || value < minimum || value > maximum) {
            return "expects a whole number from " + std::to_string(minimum) + " to " +
                   std::to_string(maximum);
        }
        s.*field = value;
        return {};
    };
}

// The counterpart of Count for double fields, which include rates and byte budgets as well as
// times.
Apply Seconds(double RoomServerSettings::*field, double minimum, double maximum) {
    return [=](RoomServerSettings& s, std::string_view text) -> std::string {
        double value = 0.0;
        // std::from_chars also reads nan and inf. A nan is neither below the minimum nor above the
        // maximum, so without the isfinite test it would get through the range check.
        if (!ParseNumber(text, value) || !std::isfinite(value) || value < minimum ||
            value > maximum) {
            return "expects a number from " + std::to_string(minimum) + " to " +
                   std::to_string(maximum);
        }
        s.*field = value;
        return {};
    };
}

// Built once, on the first call, and constant after that, so the parser can keep a pointer to a
// row. The usage text lists the options in the order of the rows.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"--listen", "TESSELLON_ROOMS_LISTEN", "HOST:PORT",
         "the address to listen on (UDP); port 0 picks one", ParseListen, ShowListen},
        {"--max-clients-per-room", "TESSELLON_ROOMS_MAX_CLIENTS_PER_ROOM", "N",
         "clients in one room", Count<std::size_t>(&RoomServerSettings::maxClientsPerRoom, 1, 4095),
         Shown(&RoomServerSettings::maxClientsPerRoom)},
        {"--max-connections", "TESSELLON_ROOMS_MAX_CONNECTIONS", "N", "connections in all",
         Count<std::size_t>(&RoomServerSettings::maxConnections, 1, 4095),
         Shown(&RoomServerSettings::maxConnections)},
        {"--max-connections-per-address", "TESSELLON_ROOMS_MAX_CONNECTIONS_PER_ADDRESS", "N",
         "connections from one address, half-open ones included",
         Count<std::size_t>(&RoomServerSettings::maxConnectionsPerAddress, 1, 4095),
         Shown(&RoomServerSettings::maxConnectionsPerAddress)},
        {"--new-rooms-per-minute", "TESSELLON_ROOMS_NEW_ROOMS_PER_MINUTE", "N",
         "rooms one address may open per minute",
         Seconds(&RoomServerSettings::newRoomsPerMinute, 0.01, 1e7),
         Shown(&RoomServerSettings::newRoomsPerMinute)},
        {"--max-room-bytes", "TESSELLON_ROOMS_MAX_ROOM_BYTES", "BYTES",
         "bytes the objects and models of one room may hold",
         Count<std::size_t>(&RoomServerSettings::maxRoomBytes, 4096, std::size_t{1} << 40),
         Shown(&RoomServerSettings::maxRoomBytes)},
        {"--max-service-bytes", "TESSELLON_ROOMS_MAX_SERVICE_BYTES", "BYTES",
         "bytes the objects and models of all rooms may hold",
         Count<std::size_t>(&RoomServerSettings::maxServiceBytes, 4096, std::size_t{1} << 40),
         Shown(&RoomServerSettings::maxServiceBytes)},
        {"--max-rooms", "TESSELLON_ROOMS_MAX_ROOMS", "N", "rooms kept at once",
         Count<std::size_t>(&RoomServerSettings::maxRooms, 1, 1000000),
         Shown(&RoomServerSettings::maxRooms)},
        {"--max-objects-per-room", "TESSELLON_ROOMS_MAX_OBJECTS_PER_ROOM", "N",
         "networked objects in one room",
         Count<std::size_t>(&RoomServerSettings::maxObjectsPerRoom, 1, 1000000),
         Shown(&RoomServerSettings::maxObjectsPerRoom)},
        {"--max-message-bytes", "TESSELLON_ROOMS_MAX_MESSAGE_BYTES", "BYTES",
         "largest packet a client may send",
         Count<std::size_t>(&RoomServerSettings::maxMessageBytes, 256, 16 * 1024 * 1024),
         Shown(&RoomServerSettings::maxMessageBytes)},
        {"--max-messages-per-second", "TESSELLON_ROOMS_MAX_MESSAGES_PER_SECOND", "N",
         "packets per second one client may send",
         Seconds(&RoomServerSettings::maxMessagesPerSecond, 1.0, 1e7),
         Shown(&RoomServerSettings::maxMessagesPerSecond)},
        {"--max-bytes-per-second", "TESSELLON_ROOMS_MAX_BYTES_PER_SECOND", "BYTES",
         "bytes per second one client may send",
         Seconds(&RoomServerSettings::maxBytesPerSecond, 256.0, 1e10),
         Shown(&RoomServerSettings::maxBytesPerSecond)},
        {"--max-bad-packets", "TESSELLON_ROOMS_MAX_BAD_PACKETS", "N",
         "malformed packets before a client is disconnected",
         Count<int>(&RoomServerSettings::maxBadPackets, 1, 1000000),
         Shown(&RoomServerSettings::maxBadPackets)},
        {"--max-voice-frames-per-second", "TESSELLON_ROOMS_MAX_VOICE_FRAMES_PER_SECOND", "N",
         "voice frames per second one client may send (more are dropped)",
         Seconds(&RoomServerSettings::maxVoiceFramesPerSecond, 1.0, 1e6),
         Shown(&RoomServerSettings::maxVoiceFramesPerSecond)},
        {"--max-voice-bytes-per-second", "TESSELLON_ROOMS_MAX_VOICE_BYTES_PER_SECOND", "BYTES",
         "voice bytes per second one client may send (more are dropped)",
         Seconds(&RoomServerSettings::maxVoiceBytesPerSecond, 64.0, 1e9),
         Shown(&RoomServerSettings::maxVoiceBytesPerSecond)},
        {"--max-voice-frame-bytes", "TESSELLON_ROOMS_MAX_VOICE_FRAME_BYTES", "BYTES",
         "largest voice frame (a larger one is a bad packet)",
         Count<std::size_t>(&RoomServerSettings::maxVoiceFrameBytes, 16, 65536),
         Shown(&RoomServerSettings::maxVoiceFrameBytes)},
        {"--idle-seconds", "TESSELLON_ROOMS_IDLE_SECONDS", "SECONDS",
         "how long an empty room is kept before it is dropped",
         Seconds(&RoomServerSettings::idleSeconds, 0.0, 1e7),
         Shown(&RoomServerSettings::idleSeconds)},
        {"--join-timeout-seconds", "TESSELLON_ROOMS_JOIN_TIMEOUT_SECONDS", "SECONDS",
         "how long a connection may take to join a room",
         Seconds(&RoomServerSettings::joinTimeoutSeconds, 0.1, 3600.0),
         Shown(&RoomServerSettings::joinTimeoutSeconds)},
        {"--pose-interval-seconds", "TESSELLON_ROOMS_POSE_INTERVAL_SECONDS", "SECONDS",
         "how often the newest unreliable poses are relayed (0: at once)",
         Seconds(&RoomServerSettings::poseIntervalSeconds, 0.0, 1.0),
         Shown(&RoomServerSettings::poseIntervalSeconds)},
        {"--room-ticket-secret", "TESSELLON_ROOMS_ROOM_TICKET_SECRET", "SECRET",
         "shared with the backend for room owner tickets (16 bytes or more; never shown)",
         [](RoomServerSettings& s, std::string_view text) -> std::string {
             if (text.size() < RoomOwnerTicket::MinSecretBytes) {
                 return "expects at least " + std::to_string(RoomOwnerTicket::MinSecretBytes) +
                        " bytes";
             }
             s.roomTicketSecret = std::string(text);
             return {};
         },
         [](const RoomServerSettings& s) -> std::string {
             // Tells only whether a secret is set, so that its text stays out of the usage.
             return s.roomTicketSecret.empty() ? "none" : "(set)";
         }},
        {"--servers", "TESSELLON_ROOMS_SERVERS", "HOST:PORT,...",
         "the room servers of the group, this one included; a room lives on one of them",
         [](RoomServerSettings& s, std::string_view text) -> std::string {
             // A list replaces the earlier one as a whole: --servers on the command line drops the
             // servers from the environment instead of adding to them.
             auto parsed = ParseRoomServerList(text);
             if (!parsed.error.empty()) return parsed.error;
             s.servers = std::move(parsed.servers);
             return {};
         },
         [](const RoomServerSettings& s) -> std::string {
             if (s.servers.empty()) return "none: this server holds every room";
             std::string text;
             for (const auto& server : s.servers) text += (text.empty() ? "" : ",") + server.Text();
             return text;
         }},
        {"--self", "TESSELLON_ROOMS_SELF", "HOST:PORT",
         "this server's entry in --servers when it is not the listen address",
         [](RoomServerSettings& s, std::string_view text) -> std::string {
             auto parsed = ParseRoomServerList(text);
             // Reuses the list parser, then insists on exactly one entry. Whether that entry is in
             // --servers is not checked here, as the two options may come in either order;
             // RoomServer::StartPlacement does it.
             if (!parsed.error.empty() || parsed.servers.size() != 1) {
                 return "expects one HOST:PORT with a port from 1 to 65535";
             }
             s.self = parsed.servers.front();
             return {};
         },
         [](const RoomServerSettings& s) -> std::string {
             return s.self ? s.self->Text() : "the listen address";
         }},
        {"--peer-silence-seconds", "TESSELLON_ROOMS_PEER_SILENCE_SECONDS", "SECONDS",
         "how long a server of the group may not answer before its rooms move on",
         Seconds(&RoomServerSettings::peerSilenceSeconds, 0.3, 60.0),
         Shown(&RoomServerSettings::peerSilenceSeconds)},
    };
    return options;
}

}  // namespace

// Lowers the default wire limits to the packet size and never raises them: with
// --max-message-bytes 256 neither limit is above 256, while a packet size above a default leaves
// that default in place.
WireLimits RoomServerSettings::Limits() const {
    WireLimits limits;
    limits.maxBlockBytes = std::min(limits.maxBlockBytes, maxMessageBytes);
    limits.maxTextBytes = std::min(limits.maxTextBytes, maxMessageBytes);
    return limits;
}

// Rule guarding has no option of its own: it is on exactly when a ticket secret is set.
RoomLimits RoomServerSettings::RoomLimitsValue() const {
    RoomLimits limits;
    limits.maxClients = maxClientsPerRoom;
    limits.maxObjects = maxObjectsPerRoom;
    limits.maxBytes = maxRoomBytes;
    limits.guardRules = !roomTicketSecret.empty();
    return limits;
}

// Each accepted value overwrites the one before it, so of a flag given twice the last counts:
// --max-rooms 5 --max-rooms 9 gives 9.
RoomServerSettingsResult ParseRoomServerSettings(std::span<const std::string> args,
                                                 const EnvironmentLookup& environment) {
    RoomServerSettingsResult result;
    RoomServerSettings settings;
    for (const auto& option : Options()) {
        // An empty lookup function skips the environment altogether. Null means the variable is
        // not set; one set to empty text is still passed on, and a number option refuses it.
        const char* value = environment ? environment(option.environment) : nullptr;
        if (value == nullptr) continue;
        if (auto error = option.apply(settings, value); !error.empty()) {
            result.error = std::string(option.environment) + " " + error;
            return result;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Ends parsing at once with settings left empty. Arguments after it are not looked at,
        // while a mistake before it has already been reported.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        }
        if (arg == "--version") {
            result.version = true;
            return result;
        }
        std::string_view value;
        const Option* match = nullptr;
        for (const auto& option : Options()) {
            const std::string_view flag = option.flag;
            if (arg == flag) {
                // No value of ours starts with "--": what follows is the next flag, and this
                // one was given without its value.
                if (i + 1 >= args.size() || std::string_view(args[i + 1]).starts_with("--")) {
                    result.error = std::string(flag) + " needs a value (" + option.value + ")";
                    return result;
                }
                // Moves i past the value, so that the outer loop does not read it as an option.
                // Only a leading -- is barred, so --idle-seconds -1 gets here and is refused by
                // the range check.
                value = args[++i];
                match = &option;
                break;
            }
            // The length test keeps arg[flag.size()] in range. The equals sign must follow the
            // flag directly, which tells flags with a common start apart:
            // --max-connections-per-address=8 starts with --max-connections, but a dash comes
            // next, so the search goes on. In this form a value may begin with --.
            if (arg.size() > flag.size() && arg.starts_with(flag) && arg[flag.size()] == '=') {
                value = arg.substr(flag.size() + 1);
                match = &option;
                break;
            }
        }
        if (match == nullptr) {
            const std::string shown(arg.substr(0, 64));
            result.error = arg.starts_with("-") ? "unknown option \"" + shown + "\""
                                                : "unexpected argument \"" + shown +
                                                      "\": every value follows its option";
            return result;
        }
        if (auto error = match->apply(settings, value); !error.empty()) {
            result.error = std::string(match->flag) + " " + error;
            return result;
        }
    }
    // Reached only when each value was accepted, so a failed parse never hands out half-filled
    // settings.
    result.settings = settings;
    return result;
}

// Shows the defaults of a fresh RoomServerSettings, not the values in force. A row reads:
// --max-rooms N  rooms kept at once (default 10000; TESSELLON_ROOMS_MAX_ROOMS).
std::string RoomServerUsage() {
    std::string text =
        "usage: tessellon-rooms [OPTION VALUE | OPTION=VALUE]... | --help | --version\n"
        "The real-time room service. Every option can also be set by the environment variable\n"
        "named after it; the option wins. Rooms live in memory only: the service keeps no\n"
        "files.\n";
    const RoomServerSettings defaults;
    for (const auto& option : Options()) {
        text += "  ";
        text += option.flag;
        text += " ";
        text += option.value;
        text += "  ";
        text += option.help;
        text += " (default ";
        text += option.show(defaults);
        text += "; ";
        text += option.environment;
        text += ")\n";
    }
    text +=
        "  --help  this text\n"
        "  --version  the release version\n";
    return text;
}

}  // namespace tessellon
