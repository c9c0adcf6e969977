#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/backend/http/room_answer_block.h"
#include "services/backend/http/room_record_blocks.h"

namespace tessellon {

// A built room download, kept so that players joining the same room do not each have the
// whole room read and written out again. Immutable once made; its text and its compressed
// form are each made on first demand, from the blocks of records it holds (whose compressed
// forms it shares with the answers before and after it).
class RoomAnswer {
public:
    // An answer of a whole text.
    explicit RoomAnswer(std::string json);
    // {"bricks":[RECORDS],"ownerShortIdPrefix":OWNER} of the blocks' records.
    RoomAnswer(std::vector<std::shared_ptr<const RoomAnswerBlock>> blocks,
               std::string_view ownerShortId);

    // Both thread-safe.
    const std::string& Json() const;
    // The text of Json() in pieces that the answer holds, without making it.
    std::vector<std::string_view> Pieces() const;
    const std::string& Gzip() const;
    // The size of Json(), known before it is made.
    std::size_t Size() const { return _size; }
    // What the answer may come to hold in memory beyond the blocks.
    std::size_t Bytes() const;

private:
    std::vector<std::shared_ptr<const RoomAnswerBlock>> _blocks;
    std::string _prefix;  // before the records
    std::string _suffix;  // after them
    std::size_t _size = 0;
    mutable std::once_flag _jsonOnce;
    mutable std::string _json;
    mutable std::once_flag _gzipOnce;
    mutable std::string _gzip;
};

// One committed change to a room's bricks: a brick placed or changed (its record) or removed
// (no record).
struct RoomRecordEdit {
    std::string_view uuid;
    std::string_view record;  // empty: removed
};

// Room answers by room code and revision, within a byte budget; the least recently used go
// first. An answer is only handed out for the revision it was built at, so any committed
// change (from this instance or another on the same database) makes it stale. A room built
// from its records is followed: the changes committed here carry it to their revision without
// reading the room again, so the first download after them is made from the blocks of records
// they left unchanged. Thread-safe.
class RoomAnswerCache {
public:
    // Calls its argument with every record of a room, in uuid order.
    using RecordSource = std::function<void(const std::function<void(std::string_view)>&)>;

    explicit RoomAnswerCache(std::size_t maxBytes = 256u << 20) : _maxBytes(maxBytes) {}

    std::shared_ptr<const RoomAnswer> Find(std::string_view code, std::int64_t revision);
    // The size of the last answer kept for the room, whatever its revision; 0 when none.
    std::size_t SizeHint(std::string_view code);
    // Keeps an answer made elsewhere; the room is not followed.
    void Store(const std::string& code, std::int64_t revision,
               std::shared_ptr<const RoomAnswer> answer);
    // Makes the room's answer from all its records, read at (or after) this revision, and
    // keeps it, following the room from then on.
    std::shared_ptr<const RoomAnswer> Build(const std::string& code, std::int64_t revision,
                                            std::string_view ownerShortId,
                                            const RecordSource& records);
    // Whether changes to the room are worth telling (it is followed).
    bool Follows(std::string_view code);
    // The changes one commit made to a room, which took it to this revision. A room kept at
    // the revision before takes them on; one kept further back has missed a change made
    // elsewhere and is dropped.
    void Follow(std::string_view code, std::int64_t revision,
                std::span<const RoomRecordEdit> edits);

private:
    struct Entry {
        std::string code;
        std::int64_t revision = 0;
        std::string ownerShortId;
        std::unique_ptr<RoomRecordBlocks> records;  // none: not followed
        std::shared_ptr<const RoomAnswer> answer;   // none: to be made from the records
        std::size_t bytes = 0;                      // counted against the budget
    };
    using Order = std::list<Entry>;

    // Under _mutex: the room's entry (marked as the most recently used), or none.
    Entry* Lookup(std::string_view code);
    void Put(Entry entry);
    void Drop(std::string_view code);
    // Counts the entry's present size against the budget.
    void Recount(Entry& entry);
    void EvictOverBudget();

    std::mutex _mutex;
    std::size_t _maxBytes;
    std::size_t _bytes = 0;
    Order _order;  // most recently used first
    std::unordered_map<std::string, Order::iterator> _byCode;
};

}  // namespace tessellon
