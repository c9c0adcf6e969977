#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "services/backend/backend_settings.h"

namespace tessellon {

// One warning line per refused request: method, path, address, status and the answer's
// reason, never a field's value, a query or a body. The lines are limited to `lines` (a
// bucket, as for requests), so that a flood cannot fill the disk; the refusals left out are
// counted in the next line that is written. Thread-safe.
class RefusalLog {
public:
    explicit RefusalLog(RequestRate lines);

    void Refused(std::string_view method, std::string_view path, std::string_view address,
                 int status, std::string_view reason);

private:
    RequestRate _lines;
    std::mutex _mutex;
    double _tokens;
    std::chrono::steady_clock::time_point _at;
    std::uint64_t _untold = 0;
};

}  // namespace tessellon
