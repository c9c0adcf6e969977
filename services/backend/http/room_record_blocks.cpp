/*
 * Keeps a room's records as a sorted run of text blocks and edits as few of them as it can. Put
 * and Erase find the block by binary search and go through Editable, which swaps in a copy when
 * the block has been handed out. _unshared is what tells the two cases apart: blocks created or
 * copied here enter it, and Share empties it. _textBytes follows every edit by the difference in
 * block size, leaving out the commas between blocks.
 */
#include "services/backend/http/room_record_blocks.h"

namespace tessellon {

bool RoomRecordBlocks::Append(std::string_view record) {
    const std::string_view uuid = RoomAnswerBlock::UuidOf(record);
    if (uuid.empty() || (!_blocks.empty() && !(_blocks.back()->LastUuid() < uuid))) {
        return false;
    }
    // The size is checked before the record goes in, so a block can pass BlockBytes by part of its
    // last record.
    if (_blocks.empty() || _blocks.back()->Text().size() >= BlockBytes) {
        auto block = std::make_shared<RoomAnswerBlock>();
        _unshared.insert(block.get());
        _blocks.push_back(std::move(block));
    }
    const std::size_t before = _blocks.back()->Text().size();
    Editable(_blocks.size() - 1).Append(record);
    _textBytes += _blocks.back()->Text().size() - before;
    return true;
}

// Needs at least one block, or the fallback index would wrap around; Put and Erase check for that
// first. With blocks ending at c, f and k, uuid d lands in the second and z in the last.
std::size_t RoomRecordBlocks::BlockFor(std::string_view uuid) const {
    std::size_t low = 0;
    std::size_t high = _blocks.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (_blocks[middle]->LastUuid() < uuid) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < _blocks.size() ? low : _blocks.size() - 1;
}

RoomAnswerBlock& RoomRecordBlocks::Editable(std::size_t i) {
    if (!_unshared.contains(_blocks[i].get())) {
        Replace(i, _blocks[i]->Copy());
    }
    return *_blocks[i];
}

void RoomRecordBlocks::Replace(std::size_t i, std::shared_ptr<RoomAnswerBlock> block) {
    _unshared.erase(_blocks[i].get());
    _unshared.insert(block.get());
    _blocks[i] = std::move(block);
}

void RoomRecordBlocks::Put(std::string_view record) {
    const std::string_view uuid = RoomAnswerBlock::UuidOf(record);
    if (uuid.empty()) {
        return;
    }
    if (_blocks.empty()) {
        Append(record);
        return;
    }
    const std::size_t i = BlockFor(uuid);
    RoomAnswerBlock& block = Editable(i);
    const std::size_t before = block.Text().size();
    block.Put(uuid, record);
    _textBytes += block.Text().size() - before;
    // Splitting at twice BlockBytes (256 KiB) leaves halves with room to grow before they split
    // again.
    if (block.Text().size() > 2 * BlockBytes) {
        auto next = block.SplitOff();
        _unshared.insert(next.get());
        _blocks.insert(_blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(next));
        _textBytes -= 1;  // the comma between the halves is now between two blocks
    }
}

void RoomRecordBlocks::Erase(std::string_view uuid) {
    if (_blocks.empty()) {
        return;
    }
    const std::size_t i = BlockFor(uuid);
    if (_blocks[i]->LastUuid() < uuid) {
        return;  // after every brick: not there
    }
    RoomAnswerBlock& block = Editable(i);
    const std::size_t before = block.Text().size();
    if (!block.Erase(uuid)) {
        return;
    }
    _textBytes -= before - block.Text().size();
    if (block.Empty()) {
        // The address must leave the set before the block can be freed, since a later block at the
        // same address would pass for unshared.
        _unshared.erase(&block);
        _blocks.erase(_blocks.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    // A block that has shrunk to a sliver joins its follower, so that a room that lost most
    // of its bricks is not left in many tiny pieces.
    if (block.Text().size() < BlockBytes / 4 && i + 1 < _blocks.size() &&
        block.Text().size() + _blocks[i + 1]->Text().size() < BlockBytes) {
        block.Absorb(*_blocks[i + 1]);
        _textBytes += 1;  // the comma between them is now inside the block
        _unshared.erase(_blocks[i + 1].get());
        _blocks.erase(_blocks.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

std::vector<std::shared_ptr<const RoomAnswerBlock>> RoomRecordBlocks::Share() {
    _unshared.clear();
    return {_blocks.begin(), _blocks.end()};
}

}  // namespace tessellon
