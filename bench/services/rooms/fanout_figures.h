#pragma once

// What both fan-out benches measure with, so that their figures compare: the clock a sent
// message carries (steady_clock is one clock for every process on the machine), how a receiver
// process hands its latencies back over a pipe, and the quantiles printed.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessellon::bench {

inline std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads exactly size bytes; false when the pipe ends or fails first.
inline bool ReadAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A receiver's latencies (ms) as one record: their count, then the values.
inline bool WriteLatencies(int fd, const std::vector<double>& latencies) {
    const std::uint32_t count = static_cast<std::uint32_t>(latencies.size());
    if (write(fd, &count, sizeof count) != sizeof count) return false;
    return count == 0 || write(fd, latencies.data(), count * sizeof(double)) >= 0;
}

// Appends one record written by WriteLatencies; false, appending nothing, when it is cut short.
inline bool ReadLatencies(int fd, std::vector<double>& into) {
    std::uint32_t count = 0;
    if (!ReadAll(fd, &count, sizeof count)) return false;
    std::vector<double> latencies(count);
    if (count > 0 && !ReadAll(fd, latencies.data(), count * sizeof(double))) return false;
    into.insert(into.end(), latencies.begin(), latencies.end());
    return true;
}

// The q quantile of sorted figures; 0 when there are none.
inline double At(const std::vector<double>& sorted, double q) {
    return sorted.empty()
               ? 0.0
               : sorted[std::min(sorted.size() - 1,
                                 static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

}  // namespace tessellon::bench
