/*
 * Reads a process's CPU time and resident memory from /proc on Linux, and reduces a histogram to a
 * percentile. The functions keep no state, so CPU use over a span is the difference of two
 * readings.
 */
#include "tests/support/process_figures.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace tessellon::testing {

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields are counted after it.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    // Skipping ") " lands on field 3, the state, hence the count from 3; fields 14 and 15 are in
    // clock ticks.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ResidentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this figure in kB: 2048 becomes 2.0.
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

double Percentile(const std::vector<std::uint64_t>& histogram, double fraction,
                  double bucketWidth) {
    std::uint64_t total = 0;
    for (const auto n : histogram) total += n;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < histogram.size(); ++i) {
        seen += histogram[i];
        // Counts {1, 3} with fraction 0.5 and width 2 need 2 of 4; the second bucket reaches that,
        // giving 4. All-zero counts give the first bucket's edge.
        if (static_cast<double>(seen) >= fraction * static_cast<double>(total))
            return static_cast<double>(i + 1) * bucketWidth;
    }
    return static_cast<double>(histogram.size()) * bucketWidth;
}

}  // namespace tessellon::testing
