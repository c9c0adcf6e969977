#include "services/backend/http/room_answer_cache.h"

#include "services/backend/http/gzip_body.h"

namespace tessellon {

const std::string& RoomAnswer::Gzip() const {
    std::call_once(_gzipOnce, [this] { _gzip = GzipBody(_json, 1); });
    return _gzip;
}

std::size_t RoomAnswer::Bytes() const {
    // The compressed form is counted as a fifth of the text, about what room JSON shrinks to.
    return _json.size() + _json.size() / 5;
}

std::shared_ptr<const RoomAnswer> RoomAnswerCache::Find(std::string_view code,
                                                        std::int64_t revision) {
    std::lock_guard lock(_mutex);
    auto found = _byCode.find(std::string(code));
    if (found == _byCode.end() || found->second->revision != revision) {
        return nullptr;
    }
    _order.splice(_order.begin(), _order, found->second);
    return found->second->answer;
}

std::size_t RoomAnswerCache::SizeHint(std::string_view code) {
    std::lock_guard lock(_mutex);
    auto found = _byCode.find(std::string(code));
    return found == _byCode.end() ? 0 : found->second->answer->Json().size();
}

void RoomAnswerCache::Store(const std::string& code, std::int64_t revision,
                            std::shared_ptr<const RoomAnswer> answer) {
    const std::size_t bytes = answer->Bytes();
    std::lock_guard lock(_mutex);
    if (auto found = _byCode.find(code); found != _byCode.end()) {
        if (found->second->revision > revision) {
            return;  // a newer answer is already there
        }
        _bytes -= found->second->bytes;
        _order.erase(found->second);
        _byCode.erase(found);
    }
    if (bytes > _maxBytes) {
        return;
    }
    _order.push_front({code, revision, std::move(answer), bytes});
    _byCode[code] = _order.begin();
    _bytes += bytes;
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
