#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessellon {

// A built room download, kept so that players joining the same room do not each have the
// whole room read and written out again. Immutable once made, apart from its compressed
// form, which is made on first demand.
class RoomAnswer {
public:
    explicit RoomAnswer(std::string json) : _json(std::move(json)) {}
    const std::string& Json() const { return _json; }
    // The JSON as gzip, made once. Thread-safe.
    const std::string& Gzip() const;
    std::size_t Bytes() const;

private:
    std::string _json;
    mutable std::once_flag _gzipOnce;
    mutable std::string _gzip;
};

// Room answers by room code and revision, within a byte budget; the least recently used go
// first. An answer is only handed out for the revision it was built at, so any committed
// change (from this instance or another on the same database) makes it stale. Thread-safe.
class RoomAnswerCache {
public:
    explicit RoomAnswerCache(std::size_t maxBytes = 256u << 20) : _maxBytes(maxBytes) {}

    std::shared_ptr<const RoomAnswer> Find(std::string_view code, std::int64_t revision);
    // The size of the last answer kept for the room, whatever its revision; 0 when none.
    std::size_t SizeHint(std::string_view code);
    void Store(const std::string& code, std::int64_t revision,
               std::shared_ptr<const RoomAnswer> answer);

private:
    struct Entry {
        std::string code;
        std::int64_t revision;
        std::shared_ptr<const RoomAnswer> answer;
        std::size_t bytes;
    };
    void EvictOverBudget();

    std::mutex _mutex;
    std::size_t _maxBytes;
    std::size_t _bytes = 0;
    std::list<Entry> _order;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> _byCode;
};

}  // namespace tessellon
