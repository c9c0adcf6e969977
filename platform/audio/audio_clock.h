#pragma once

#include <chrono>

namespace tessellon {

// Seconds on the machine's monotonic clock. Every process on one machine reads the same clock,
// so times taken by two programs (a sound spoken in one, heard in the other) compare directly.
inline double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tessellon
