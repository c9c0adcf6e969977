// Any packet into the room wire reader, as every message of both directions: a body that
// decodes encodes back to the very bytes it came from, so a message has one form on the wire.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "platform/room/protocol/room_protocol.h"

namespace {

using namespace tessellon;

template <class Row>
void Check(std::span<const std::uint8_t> packet, const WireLimits& limits) {
    if (packet.empty() || packet[0] != static_cast<std::uint8_t>(Row::Kind)) return;
    WireReader reader(packet.subspan(1));
    typename Row::Body body{};
    if (!Decode(reader, limits, body)) return;
    const std::vector<std::uint8_t> again = Encode<Row::Kind>(body);
    if (again.size() != packet.size() || !std::equal(again.begin(), again.end(), packet.begin())) {
        __builtin_trap();  // two byte forms for one message
    }
    // And what it encodes to decodes again, to the same bytes (compared as bytes: a NaN in a
    // pose is the same NaN, though it never equals itself).
    WireReader second(std::span<const std::uint8_t>(again).subspan(1));
    typename Row::Body back{};
    if (!Decode(second, limits, back) || Encode<Row::Kind>(back) != again) __builtin_trap();
}

template <class Table>
void CheckAll(const Table& table, std::span<const std::uint8_t> packet, const WireLimits& limits) {
    std::apply(
        [&](const auto&... rows) { (Check<std::decay_t<decltype(rows)>>(packet, limits), ...); },
        table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> packet(data, size);
    WireLimits small;  // tight limits reach the refusals of long texts and lists
    small.maxTextBytes = 64;
    small.maxBlockBytes = 64;
    for (const WireLimits& limits : {WireLimits{}, small}) {
        CheckAll(ClientMessages, packet, limits);
        CheckAll(ServerMessages, packet, limits);
    }
    return 0;
}
