#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace tessellon::testing {

// The CPU time (user and system) a process has used so far, in seconds; 0 when it is gone.
double ProcessCpuSeconds(pid_t pid);
// A process's resident memory in MB; -1 when it is gone.
double ResidentMegabytes(pid_t pid);

// The value below which `fraction` of the counts of a histogram of equal buckets lie (the upper
// edge of the bucket that reaches it).
double Percentile(const std::vector<std::uint64_t>& histogram, double fraction, double bucketWidth);

}  // namespace tessellon::testing
