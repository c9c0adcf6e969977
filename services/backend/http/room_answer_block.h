#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/http/gzip_body.h"

namespace tessellon {

// A run of a room's brick records in uuid order, as they stand in the room download: the
// records joined by commas. A block is edited only while nothing else holds it; once an
// answer holds it, it stays as it is, and its compressed form is made once, on first demand,
// for every answer that holds it.
class RoomAnswerBlock {
public:
    // The uuid of a record as the records are written, {"uuid":"...",...}; empty when the
    // text does not start that way.
    static std::string_view UuidOf(std::string_view record);

    RoomAnswerBlock() = default;
    RoomAnswerBlock(const RoomAnswerBlock&) = delete;
    RoomAnswerBlock& operator=(const RoomAnswerBlock&) = delete;
    // A copy of the records, to be edited; the compressed form is not copied.
    std::shared_ptr<RoomAnswerBlock> Copy() const;

    const std::string& Text() const { return _text; }
    std::size_t Count() const { return _starts.size(); }
    bool Empty() const { return _starts.empty(); }
    std::string_view Record(std::size_t i) const;
    std::string_view UuidAt(std::size_t i) const { return UuidOf(Record(i)); }
    std::string_view LastUuid() const { return UuidAt(_starts.size() - 1); }

    // Adds a record after the others; its uuid must sort after theirs.
    void Append(std::string_view record);
    // Adds the record, or replaces the one with its uuid, in uuid order.
    void Put(std::string_view uuid, std::string_view record);
    // Removes the record with this uuid; false when there is none.
    bool Erase(std::string_view uuid);
    // Moves the records from the middle on into a new block, which follows this one.
    std::shared_ptr<RoomAnswerBlock> SplitOff();
    // Appends the records of a block that follows this one.
    void Absorb(const RoomAnswerBlock& next);

    // The text compressed on its own, made on first demand. Thread-safe.
    const GzipPiece& Compressed() const;

private:
    std::size_t End(std::size_t i) const;
    // The first record whose uuid is not less than this one.
    std::size_t LowerBound(std::string_view uuid) const;

    std::string _text;
    std::vector<std::uint32_t> _starts;  // where each record begins in _text
    mutable std::once_flag _compressOnce;
    mutable GzipPiece _compressed;
};

}  // namespace tessellon
