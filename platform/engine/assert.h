#pragma once

// Assertions for programmer errors: a broken promise between two pieces of our own code (a
// handle dereferenced after its target was destroyed, an index past a table), never a failure
// that outside input or timing can cause — those are return values and log lines.
//
// TESSELLON_ASSERT(condition, message) is checked in debug builds and in builds with
// TESSELLON_ENABLE_ASSERTS (the sanitizer preset); elsewhere it compiles to nothing and the
// condition is not evaluated. A failed assertion writes an Assert line to the log, with the
// condition, the message and the place, and aborts.

namespace tessellon {

[[noreturn]] void AssertionFailed(const char* condition, const char* message, const char* file,
                                  int line);

}  // namespace tessellon

#if !defined(NDEBUG) || defined(TESSELLON_ENABLE_ASSERTS)
#define TESSELLON_ASSERTS_ENABLED 1
#define TESSELLON_ASSERT(condition, message)                                                     \
    do {                                                                                         \
        if (!(condition)) ::tessellon::AssertionFailed(#condition, message, __FILE__, __LINE__); \
    } while (false)
#else
#define TESSELLON_ASSERTS_ENABLED 0
#define TESSELLON_ASSERT(condition, message) \
    do {                                     \
    } while (false)
#endif
