// Any bytes as a room message between players ("{0}@{1}": the UTF-16 length, "@", the JSON of
// a brick message): a message that decodes encodes back to bytes that decode to the same
// message, and encodes to the same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/engine/json.h"
#include "world/room_message.h"

using namespace tessellon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RoomMessage::Decoded decoded = RoomMessage::Decode(std::span(data, size));
    if (!decoded.message) {
        if (decoded.error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    const std::vector<std::uint8_t> bytes = RoomMessage::Encode(*decoded.message);
    const RoomMessage::Decoded again = RoomMessage::Decode(bytes);
    if (!again.message) std::abort();
    if (ToJson(*again.message) != ToJson(*decoded.message)) std::abort();
    if (RoomMessage::Encode(*again.message) != bytes) std::abort();
    return 0;
}
