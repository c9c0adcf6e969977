#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon {

// One room server of a group, as the group's list names it.
struct RoomServerEntry {
    std::string host;
    std::uint16_t port = 0;
    std::string Text() const { return host + ":" + std::to_string(port); }
    bool operator==(const RoomServerEntry&) const = default;
};

// "HOST:PORT,HOST:PORT,..." with ports 1 to 65535 and no entry twice; the error text when not.
struct RoomServerListResult {
    std::vector<RoomServerEntry> servers;
    std::string error;
};
RoomServerListResult ParseRoomServerList(std::string_view text);

// Which server of a group holds a room, by rendezvous (highest random weight) hashing: every
// server gets a weight for the room from the hash of its own entry and the room's name, and the
// room lives on the live server of highest weight. Every server and every client that has the
// same list computes the same answer without asking anyone; a server added to a list of N takes
// about 1/(N+1) of the rooms and moves no others, and a server that goes down hands each of its
// rooms to the next server of that room's order.
//
// The health view: a peer counts as live until it has been silent for `silenceSeconds` (its
// answers to the probes are told with Heard). A peer starts as live, so that a server that has
// just started sends players to a room's holder rather than open a second copy of the room.
class RoomPlacement {
public:
    RoomPlacement(std::vector<RoomServerEntry> servers, std::size_t self, double silenceSeconds,
                  double now);

    // The room's weight on a server; the same on every machine and in every release.
    static std::uint64_t Weight(std::string_view server, std::string_view roomName);
    // The servers for the room, highest weight first (indices into Servers()).
    std::vector<std::size_t> Order(std::string_view roomName) const;
    // The first live server of the room's order (this server is always live).
    std::size_t Holder(std::string_view roomName, double now) const;

    void Heard(std::size_t server, double now);
    bool IsLive(std::size_t server, double now) const;
    // The server of the entry, if it is in the list.
    std::optional<std::size_t> Find(const std::string& host, std::uint16_t port) const;

    const std::vector<RoomServerEntry>& Servers() const { return _servers; }
    std::size_t Self() const { return _self; }

private:
    std::vector<RoomServerEntry> _servers;
    std::vector<std::string> _texts;  // each entry's "HOST:PORT", what the weights hash
    std::vector<double> _lastHeard;
    std::size_t _self;
    double _silenceSeconds;
};

}  // namespace tessellon
