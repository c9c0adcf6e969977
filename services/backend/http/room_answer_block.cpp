#include "services/backend/http/room_answer_block.h"

#include <algorithm>

namespace tessellon {
namespace {

constexpr std::string_view RecordStart = "{\"uuid\":\"";
constexpr std::size_t UuidLength = 36;
// A block is compressed once and sent to every player who joins until it changes, and a
// change costs only its own block: worth zlib's lazy matching (level 4), which makes the
// blocks together smaller than the whole answer at level 1, for about twice the time of
// level 1 when a room is first read.
constexpr int CompressionLevel = 4;

}  // namespace

std::string_view RoomAnswerBlock::UuidOf(std::string_view record) {
    if (record.size() < RecordStart.size() + UuidLength + 1 || !record.starts_with(RecordStart) ||
        record[RecordStart.size() + UuidLength] != '"') {
        return {};
    }
    return record.substr(RecordStart.size(), UuidLength);
}

std::shared_ptr<RoomAnswerBlock> RoomAnswerBlock::Copy() const {
    auto copy = std::make_shared<RoomAnswerBlock>();
    copy->_text = _text;
    copy->_starts = _starts;
    return copy;
}

std::size_t RoomAnswerBlock::End(std::size_t i) const {
    // Each record but the last is followed by its comma.
    return i + 1 < _starts.size() ? _starts[i + 1] - 1 : _text.size();
}

std::string_view RoomAnswerBlock::Record(std::size_t i) const {
    return std::string_view(_text).substr(_starts[i], End(i) - _starts[i]);
}

std::size_t RoomAnswerBlock::LowerBound(std::string_view uuid) const {
    std::size_t low = 0;
    std::size_t high = _starts.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (UuidAt(middle) < uuid) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void RoomAnswerBlock::Append(std::string_view record) {
    if (!_starts.empty()) {
        _text += ',';
    }
    _starts.push_back(static_cast<std::uint32_t>(_text.size()));
    _text.append(record);
}

void RoomAnswerBlock::Put(std::string_view uuid, std::string_view record) {
    const std::size_t i = LowerBound(uuid);
    if (i < _starts.size() && UuidAt(i) == uuid) {
        const std::size_t begin = _starts[i];
        const std::size_t oldLength = End(i) - begin;
        _text.replace(begin, oldLength, record);
        const auto shift =
            static_cast<std::int64_t>(record.size()) - static_cast<std::int64_t>(oldLength);
        for (std::size_t j = i + 1; j < _starts.size(); ++j) {
            _starts[j] = static_cast<std::uint32_t>(_starts[j] + shift);
        }
        return;
    }
    if (i == _starts.size()) {
        Append(record);
        return;
    }
    // Before record i: the new record and its comma take its place.
    const std::size_t at = _starts[i];
    _text.insert(at, record.size() + 1, ',');
    _text.replace(at, record.size(), record);
    _starts.insert(_starts.begin() + static_cast<std::ptrdiff_t>(i),
                   static_cast<std::uint32_t>(at));
    for (std::size_t j = i + 1; j < _starts.size(); ++j) {
        _starts[j] = static_cast<std::uint32_t>(_starts[j] + record.size() + 1);
    }
}

bool RoomAnswerBlock::Erase(std::string_view uuid) {
    const std::size_t i = LowerBound(uuid);
    if (i == _starts.size() || UuidAt(i) != uuid) {
        return false;
    }
    // The record goes with the comma after it, or the last with the comma before it.
    std::size_t begin = _starts[i];
    std::size_t end = End(i);
    if (i + 1 < _starts.size()) {
        end += 1;
    } else if (i > 0) {
        begin -= 1;
    }
    const std::size_t removed = end - begin;
    _text.erase(begin, removed);
    _starts.erase(_starts.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::size_t j = i; j < _starts.size(); ++j) {
        _starts[j] = static_cast<std::uint32_t>(_starts[j] - removed);
    }
    return true;
}

std::shared_ptr<RoomAnswerBlock> RoomAnswerBlock::SplitOff() {
    auto next = std::make_shared<RoomAnswerBlock>();
    const std::size_t middle = _starts.size() / 2;
    if (middle == 0) {
        return next;
    }
    const std::size_t cut = _starts[middle];
    next->_text = _text.substr(cut);
    next->_starts.reserve(_starts.size() - middle);
    for (std::size_t j = middle; j < _starts.size(); ++j) {
        next->_starts.push_back(static_cast<std::uint32_t>(_starts[j] - cut));
    }
    _text.resize(cut - 1);  // without the comma between the halves
    _starts.resize(middle);
    return next;
}

void RoomAnswerBlock::Absorb(const RoomAnswerBlock& next) {
    for (std::size_t j = 0; j < next.Count(); ++j) {
        Append(next.Record(j));
    }
}

const GzipPiece& RoomAnswerBlock::Compressed() const {
    std::call_once(_compressOnce, [this] { _compressed = CompressPiece(_text, CompressionLevel); });
    return _compressed;
}

}  // namespace tessellon
