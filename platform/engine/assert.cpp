/*
 * Logs a failed assertion and ends the process; the log entry must come first, because abort does
 * not return.
 */
#include "platform/engine/assert.h"

#include <cstdlib>
#include <string>

#include "platform/engine/log.h"

namespace tessellon {

void AssertionFailed(const char* condition, const char* message, const char* file, int line) {
    Log::Write(LogLevel::Assert, std::string("Assertion failed: ") + condition + ": " + message,
               std::string(file) + ":" + std::to_string(line));
    std::abort();
}

}  // namespace tessellon
