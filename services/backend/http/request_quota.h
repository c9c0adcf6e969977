#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/backend/backend_settings.h"

namespace tessellon {

// A bucket of requests per key (an address, a user id) that refills evenly: at most
// rate.count requests at once, and rate.count in every rate.seconds after that. Keys whose
// bucket has refilled are forgotten, so memory follows the keys active lately; when even
// those exceed maxKeys, every bucket starts full again rather than refusing strangers.
// Thread-safe.
class RequestQuota {
public:
    explicit RequestQuota(RequestRate rate, std::size_t maxKeys = 100000);

    // Takes one request of `key` at `now` (seconds, any steady origin); false when the key
    // has none left. Always true when the rate's count is 0.
    bool Take(std::string_view key, double now);

private:
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    void Sweep(double now);

    RequestRate _rate;
    double _perSecond;
    std::size_t _maxKeys;
    std::mutex _mutex;
    std::unordered_map<std::string, Bucket> _buckets;
    std::size_t _takesSinceSweep = 0;
};

}  // namespace tessellon
