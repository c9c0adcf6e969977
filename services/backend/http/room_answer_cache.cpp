#include "services/backend/http/room_answer_cache.h"

#include "services/backend/http/gzip_body.h"
#include "services/backend/storage/brick_json.h"

namespace tessellon {
namespace {

constexpr int GzipLevel = 1;
constexpr std::string_view AnswerStart = "{\"bricks\":[";

}  // namespace

RoomAnswer::RoomAnswer(std::string json) : _size(json.size()) {
    std::call_once(_jsonOnce, [&] { _json = std::move(json); });
}

RoomAnswer::RoomAnswer(std::vector<std::shared_ptr<const RoomAnswerBlock>> blocks,
                       std::string_view ownerShortId)
    : _blocks(std::move(blocks)), _prefix(AnswerStart) {
    _suffix = "],\"ownerShortIdPrefix\":";
    AppendJsonString(_suffix, ownerShortId);
    _suffix += '}';
    _size = _prefix.size() + _suffix.size();
    for (const auto& block : _blocks) {
        _size += block->Text().size();
    }
    if (!_blocks.empty()) {
        _size += _blocks.size() - 1;  // the commas between blocks
    }
}

const std::string& RoomAnswer::Json() const {
    std::call_once(_jsonOnce, [this] {
        _json.reserve(_size);
        _json += _prefix;
        for (std::size_t i = 0; i < _blocks.size(); ++i) {
            if (i > 0) {
                _json += ',';
            }
            _json += _blocks[i]->Text();
        }
        _json += _suffix;
    });
    return _json;
}

std::vector<std::string_view> RoomAnswer::Pieces() const {
    if (_prefix.empty()) {
        return {Json()};
    }
    static constexpr std::string_view Comma = ",";
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * _blocks.size() + 2);
    pieces.push_back(_prefix);
    for (std::size_t i = 0; i < _blocks.size(); ++i) {
        if (i > 0) {
            pieces.push_back(Comma);
        }
        pieces.push_back(_blocks[i]->Text());
    }
    pieces.push_back(_suffix);
    return pieces;
}

const std::string& RoomAnswer::Gzip() const {
    std::call_once(_gzipOnce, [this] {
        if (_prefix.empty()) {
            _gzip = GzipBody(Json(), GzipLevel);
            return;
        }
        // The blocks keep their compressed forms from answer to answer; only the blocks a
        // change made are compressed here, and the few bytes around them.
        static const GzipPiece Comma = CompressPiece(",", GzipLevel);
        const GzipPiece prefix = CompressPiece(_prefix, GzipLevel);
        const GzipPiece suffix = CompressPiece(_suffix, GzipLevel);
        std::vector<const GzipPiece*> pieces;
        pieces.reserve(2 * _blocks.size() + 2);
        pieces.push_back(&prefix);
        for (std::size_t i = 0; i < _blocks.size(); ++i) {
            if (i > 0) {
                pieces.push_back(&Comma);
            }
            pieces.push_back(&_blocks[i]->Compressed());
        }
        pieces.push_back(&suffix);
        _gzip = JoinGzipPieces(pieces);
    });
    return _gzip;
}

std::size_t RoomAnswer::Bytes() const {
    // The text, and the compressed form counted as a fifth of it, about what room JSON
    // shrinks to.
    return _size + _size / 5;
}

RoomAnswerCache::Entry* RoomAnswerCache::Lookup(std::string_view code) {
    auto found = _byCode.find(std::string(code));
    if (found == _byCode.end()) {
        return nullptr;
    }
    _order.splice(_order.begin(), _order, found->second);
    return &*found->second;
}

void RoomAnswerCache::Drop(std::string_view code) {
    auto found = _byCode.find(std::string(code));
    if (found == _byCode.end()) {
        return;
    }
    _bytes -= found->second->bytes;
    _order.erase(found->second);
    _byCode.erase(found);
}

void RoomAnswerCache::Recount(Entry& entry) {
    _bytes -= entry.bytes;
    entry.bytes = (entry.records ? entry.records->TextBytes() : 0) +
                  (entry.answer ? entry.answer->Bytes() : 0);
    _bytes += entry.bytes;
}

void RoomAnswerCache::Put(Entry entry) {
    Drop(entry.code);
    const std::string code = entry.code;
    _order.push_front(std::move(entry));
    _byCode[code] = _order.begin();
    Recount(_order.front());
    EvictOverBudget();
}

std::shared_ptr<const RoomAnswer> RoomAnswerCache::Find(std::string_view code,
                                                        std::int64_t revision) {
    std::lock_guard lock(_mutex);
    Entry* entry = Lookup(code);
    if (entry == nullptr || entry->revision != revision || (!entry->answer && !entry->records)) {
        return nullptr;
    }
    if (!entry->answer) {
        // Cheap: the answer's text and compressed form are made when first sent.
        entry->answer =
            std::make_shared<const RoomAnswer>(entry->records->Share(), entry->ownerShortId);
        Recount(*entry);
        std::shared_ptr<const RoomAnswer> answer = entry->answer;
        EvictOverBudget();
        return answer;
    }
    return entry->answer;
}

std::size_t RoomAnswerCache::SizeHint(std::string_view code) {
    std::lock_guard lock(_mutex);
    auto found = _byCode.find(std::string(code));
    if (found == _byCode.end()) {
        return 0;
    }
    const Entry& entry = *found->second;
    return entry.answer ? entry.answer->Size() : (entry.records ? entry.records->TextBytes() : 0);
}

void RoomAnswerCache::Store(const std::string& code, std::int64_t revision,
                            std::shared_ptr<const RoomAnswer> answer) {
    std::lock_guard lock(_mutex);
    if (auto found = _byCode.find(code);
        found != _byCode.end() && found->second->revision > revision) {
        return;  // a newer answer is already there
    }
    if (answer->Bytes() > _maxBytes) {
        Drop(code);
        return;
    }
    Entry entry;
    entry.code = code;
    entry.revision = revision;
    entry.answer = std::move(answer);
    Put(std::move(entry));
}

std::shared_ptr<const RoomAnswer> RoomAnswerCache::Build(const std::string& code,
                                                         std::int64_t revision,
                                                         std::string_view ownerShortId,
                                                         const RecordSource& records) {
    auto blocks = std::make_unique<RoomRecordBlocks>();
    // Records that do not start with their uuid, or out of uuid order, cannot be followed
    // block by block: such a room is answered as one text, as it was read.
    std::string whole;
    records([&](std::string_view record) {
        if (blocks && blocks->Append(record)) {
            return;
        }
        if (blocks) {
            whole = AnswerStart;
            for (const auto& block : blocks->Share()) {
                if (whole.size() > AnswerStart.size()) {
                    whole += ',';
                }
                whole += block->Text();
            }
            blocks.reset();
        }
        if (whole.size() > AnswerStart.size()) {
            whole += ',';
        }
        whole.append(record);
    });
    std::shared_ptr<const RoomAnswer> answer;
    if (!blocks) {
        whole += "],\"ownerShortIdPrefix\":";
        AppendJsonString(whole, ownerShortId);
        whole += '}';
        answer = std::make_shared<const RoomAnswer>(std::move(whole));
        Store(code, revision, answer);
        return answer;
    }
    answer = std::make_shared<const RoomAnswer>(blocks->Share(), ownerShortId);
    std::lock_guard lock(_mutex);
    if (auto found = _byCode.find(code);
        found != _byCode.end() && found->second->revision >= revision) {
        return answer;  // the room is kept at this revision or a newer one already
    }
    Entry entry;
    entry.code = code;
    entry.revision = revision;
    entry.ownerShortId = std::string(ownerShortId);
    entry.records = std::move(blocks);
    entry.answer = answer;
    if (entry.records->TextBytes() + answer->Bytes() > _maxBytes) {
        Drop(code);
        return answer;
    }
    Put(std::move(entry));
    return answer;
}

bool RoomAnswerCache::Follows(std::string_view code) {
    std::lock_guard lock(_mutex);
    auto found = _byCode.find(std::string(code));
    return found != _byCode.end() && found->second->records;
}

void RoomAnswerCache::Follow(std::string_view code, std::int64_t revision,
                             std::span<const RoomRecordEdit> edits) {
    std::lock_guard lock(_mutex);
    auto found = _byCode.find(std::string(code));
    if (found == _byCode.end()) {
        return;
    }
    Entry& entry = *found->second;
    if (entry.revision >= revision) {
        return;  // read from the database after this change: it holds it already
    }
    if (entry.revision != revision - 1 || !entry.records) {
        Drop(code);  // a change made elsewhere came in between
        return;
    }
    for (const RoomRecordEdit& edit : edits) {
        if (edit.record.empty()) {
            entry.records->Erase(edit.uuid);
        } else {
            entry.records->Put(edit.record);
        }
    }
    entry.revision = revision;
    if (!edits.empty()) {
        entry.answer.reset();
    }
    Recount(entry);
    EvictOverBudget();
}

void RoomAnswerCache::EvictOverBudget() {
    while (_bytes > _maxBytes && !_order.empty()) {
        _bytes -= _order.back().bytes;
        _byCode.erase(_order.back().code);
        _order.pop_back();
    }
}

}  // namespace tessellon
