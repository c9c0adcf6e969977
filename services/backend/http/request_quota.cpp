#include "services/backend/http/request_quota.h"

#include <algorithm>

namespace tessellon {

RequestQuota::RequestQuota(RequestRate rate, std::size_t maxKeys)
    : _rate(rate),
      _perSecond(rate.seconds > 0 ? rate.count / rate.seconds : 0),
      _maxKeys(std::max<std::size_t>(maxKeys, 1)) {}

bool RequestQuota::Take(std::string_view key, double now) {
    if (_rate.count <= 0) {
        return true;
    }
    std::lock_guard lock(_mutex);
    if (++_takesSinceSweep >= 4096 || _buckets.size() >= _maxKeys) {
        Sweep(now);
    }
    auto found = _buckets.find(std::string(key));
    if (found == _buckets.end()) {
        found =
            _buckets.emplace(std::string(key), Bucket{static_cast<double>(_rate.count), now}).first;
    }
    Bucket& bucket = found->second;
    bucket.tokens =
        std::min<double>(_rate.count, bucket.tokens + std::max(0.0, now - bucket.at) * _perSecond);
    bucket.at = now;
    if (bucket.tokens < 1) {
        return false;
    }
    bucket.tokens -= 1;
    return true;
}

void RequestQuota::Sweep(double now) {
    _takesSinceSweep = 0;
    std::erase_if(_buckets, [&](const auto& entry) {
        return entry.second.tokens + (now - entry.second.at) * _perSecond >= _rate.count;
    });
    if (_buckets.size() >= _maxKeys) {
        _buckets.clear();
    }
}

}  // namespace tessellon
