/*
 * Packs already encoded poses behind a two-byte header, the message kind and a running count,
 * until Take hands the buffer over.
 */
#include "platform/room/protocol/pose_batch_writer.h"

namespace tessellon {

std::vector<std::uint8_t> PoseBatchWriter::Record(const PoseMessage& m) {
    WireWriter w(64);
    WriteFields(w, m);
    return w.Take();
}

bool PoseBatchWriter::Add(std::span<const std::uint8_t> record) {
    if (_count == 0) {
        // Take moves the buffer out, which leaves the vector in an unspecified state, so it is
        // cleared before reuse.
        _bytes.clear();
        _bytes.reserve(MaxPoseBatchBytes);
        _bytes.push_back(static_cast<std::uint8_t>(MessageKind::PoseBatch));
        _bytes.push_back(0);
    } else if (_count >= MaxPoseBatchCount || _bytes.size() + record.size() > MaxPoseBatchBytes) {
        return false;
    }
    _bytes.insert(_bytes.end(), record.begin(), record.end());
    _bytes[1] = static_cast<std::uint8_t>(++_count);
    return true;
}

std::vector<std::uint8_t> PoseBatchWriter::Take() {
    _count = 0;
    return std::move(_bytes);
}

}  // namespace tessellon
