#pragma once

#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "services/backend/http/room_answer_block.h"

namespace tessellon {

// A room's brick records in uuid order, cut into blocks of about BlockBytes of text, kept
// so that a change to a few bricks edits (and later compresses) a few blocks instead of the
// whole room. The blocks an answer holds are never edited: an edit copies such a block first,
// then edits the copy in place until the next Share(). Not thread-safe.
class RoomRecordBlocks {
public:
    static constexpr std::size_t BlockBytes = 128 * 1024;

    // Adds a record after all others. False (and nothing added) when the record does not
    // start with its uuid or its uuid does not sort after the last one.
    bool Append(std::string_view record);
    // The record of a brick placed or changed, by its uuid (which it must start with).
    void Put(std::string_view record);
    // A brick removed; nothing when it is not there.
    void Erase(std::string_view uuid);

    // The blocks as they stand, to be held by an answer: each is left alone from now on.
    std::vector<std::shared_ptr<const RoomAnswerBlock>> Share();
    std::size_t TextBytes() const { return _textBytes; }
    std::size_t BlockCount() const { return _blocks.size(); }

private:
    // The block a uuid belongs in: the first whose last uuid is not less than it, else the last.
    std::size_t BlockFor(std::string_view uuid) const;
    // The block at i, ready to be edited.
    RoomAnswerBlock& Editable(std::size_t i);
    void Replace(std::size_t i, std::shared_ptr<RoomAnswerBlock> block);

    std::vector<std::shared_ptr<RoomAnswerBlock>> _blocks;
    std::unordered_set<const RoomAnswerBlock*> _unshared;  // blocks no answer holds yet
    std::size_t _textBytes = 0;                            // of the records and their commas
};

}  // namespace tessellon
