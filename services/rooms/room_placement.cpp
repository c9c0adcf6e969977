/*
 * Turns a HOST:PORT list into server entries and works out which of them holds a room. Each
 * entry's text is hashed with the room's name into a weight, and the live server of highest weight
 * wins. Liveness comes from the last time each peer was heard, so servers whose health views
 * differ can name different holders for a while. Times are passed in by the caller and must all
 * come from one clock.
 */
#include "services/rooms/room_placement.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace tessellon {
namespace {

// FNV-1a over the bytes, then the splitmix64 finaliser: FNV alone leaves names that differ in
// their last byte with weights close together, and the order of the servers would follow the
// entries' own order more often than chance.
std::uint64_t Mix(std::uint64_t hash) {
    hash ^= hash >> 30;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 27;
    hash *= 0x94D049BB133111EBull;
    hash ^= hash >> 31;
    return hash;
}

std::uint64_t Fnv(std::uint64_t hash, std::string_view text) {
    for (const char c : text) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would give such names other weights on other platforms.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

}  // namespace

// Stops at the first bad entry and clears what was read, so a result has either servers or an
// error, never both.
RoomServerListResult ParseRoomServerList(std::string_view text) {
    RoomServerListResult result;
    if (text.empty()) {
        result.error = "expects HOST:PORT,HOST:PORT,... with at least one server";
        return result;
    }
    while (true) {
        const auto comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        // The last colon splits the entry, so a host may contain colons itself: "::1:7000" gives
        // host "::1" and port 7000.
        const auto colon = entry.rfind(':');
        unsigned port = 0;
        const std::string_view portText =
            colon == std::string_view::npos ? std::string_view{} : entry.substr(colon + 1);
        const auto [end, error] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The end check rejects trailing characters as in "80x", and an overflowing number leaves
        // port at 0. The range check must come before the cast to 16 bits, which would turn 70000
        // into 4464.
        if (colon == std::string_view::npos || colon == 0 || portText.empty() ||
            error != std::errc() || end != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            result.servers.clear();
            result.error = "expects HOST:PORT,HOST:PORT,... with ports from 1 to 65535, not \"" +
                           std::string(entry.substr(0, 64)) + "\"";
            return result;
        }
        RoomServerEntry server{std::string(entry.substr(0, colon)),
                               static_cast<std::uint16_t>(port)};
        // Ports are compared as numbers, so "a:80,a:080" counts as a repeat.
        if (std::find(result.servers.begin(), result.servers.end(), server) !=
            result.servers.end()) {
            result.servers.clear();
            result.error = "names " + server.Text() + " twice";
            return result;
        }
        result.servers.push_back(std::move(server));
        if (comma == std::string_view::npos) return result;
        // After a trailing comma the text is empty, and the next pass rejects it as an entry
        // without a colon.
        text.remove_prefix(comma + 1);
    }
}

RoomPlacement::RoomPlacement(std::vector<RoomServerEntry> servers, std::size_t self,
                             double silenceSeconds, double now)
    : _servers(std::move(servers)),
      _lastHeard(_servers.size(), now),
      _self(self),
      _silenceSeconds(silenceSeconds) {
    for (const auto& server : _servers) _texts.push_back(server.Text());
}

std::uint64_t RoomPlacement::Weight(std::string_view server, std::string_view roomName) {
    // The zero byte keeps "a:1" + "2x" apart from "a:12" + "x".
    std::uint64_t hash = Fnv(0xCBF29CE484222325ull, server);
    // The explicit length is needed: built from the literal alone, the view would end at the zero
    // byte and be empty.
    hash = Fnv(hash, std::string_view("\0", 1));
    return Mix(Fnv(hash, roomName));
}

// Ranks the whole list without regard to liveness.
std::vector<std::size_t> RoomPlacement::Order(std::string_view roomName) const {
    std::vector<std::uint64_t> weights(_servers.size());
    for (std::size_t i = 0; i < _servers.size(); ++i) weights[i] = Weight(_texts[i], roomName);
    std::vector<std::size_t> order(_servers.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Equal weights (never seen, but possible) fall back on the list's order, the same everywhere.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return weights[a] != weights[b] ? weights[a] > weights[b] : a < b;
    });
    return order;
}

std::size_t RoomPlacement::Holder(std::string_view roomName, double now) const {
    std::size_t best = _self;
    std::uint64_t bestWeight = 0;
    bool found = false;
    for (std::size_t i = 0; i < _servers.size(); ++i) {
        if (!IsLive(i, now)) continue;
        const std::uint64_t weight = Weight(_texts[i], roomName);
        // The strict comparison keeps the lower index on equal weights, in agreement with Order.
        // The found flag lets a first live server of weight 0 be chosen.
        if (!found || weight > bestWeight) {
            best = i;
            bestWeight = weight;
            found = true;
        }
    }
    return best;
}

void RoomPlacement::Heard(std::size_t server, double now) {
    // Taking the maximum keeps a late report with an older time from shortening a peer's life.
    if (server < _lastHeard.size()) _lastHeard[server] = std::max(_lastHeard[server], now);
}

bool RoomPlacement::IsLive(std::size_t server, double now) const {
    if (server == _self) return true;
    // The limit is inclusive: with 3 seconds of silence allowed, a peer heard at 10 is live at 13
    // and not after.
    return server < _lastHeard.size() && now - _lastHeard[server] <= _silenceSeconds;
}

std::optional<std::size_t> RoomPlacement::Find(const std::string& host, std::uint16_t port) const {
    for (std::size_t i = 0; i < _servers.size(); ++i) {
        if (_servers[i].host == host && _servers[i].port == port) return i;
    }
    return std::nullopt;
}

}  // namespace tessellon
