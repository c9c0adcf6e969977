#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/room/protocol/room_protocol.h"

namespace tessellon {

// Builds PoseBatch messages from poses encoded once, so that one pose can go into the batches
// of many receivers without being encoded again. The bytes are those of
// Encode<MessageKind::PoseBatch> for the same poses.
class PoseBatchWriter {
public:
    // One pose as it appears inside a batch: the fields of a PoseMessage.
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

}  // namespace tessellon
