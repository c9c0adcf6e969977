#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input_event.h"

namespace tessellon {

// Timed input for tests and demos: one event a line, each at a frame number, in frame order.
//
//   # a comment; blank lines are skipped
//   10 key down B
//   12 key up B
//   20 mouse down right        (left, right, middle)
//   30 move 40 -10             (pixels; right and down are positive)
//   40 wheel 2                 (notches; positive is away)
//   50 focus lost              (lost, gained)
//
// Key names are those of KeyName (A..Z, 0..9, Space, Return, Escape, F1.., LeftShift, ...).
struct InputScript {
    struct Entry {
        long frame = 0;
        InputEvent event;
    };
    std::vector<Entry> entries;

    // The whole script, or nothing with "line N: reason" in `error`.
    static std::optional<InputScript> Parse(std::string_view text, std::string& error);
    static std::optional<InputScript> Load(const std::string& path, std::string& error);

    // The events due at `frame`, in order; each is handed out once.
    std::vector<InputEvent> Take(long frame);

private:
    size_t _next = 0;
};

// "B", "Digit1" is "1", "LeftShift", "F11"; empty for Key::Count.
std::string_view KeyName(Key key);
std::optional<Key> KeyFromName(std::string_view name);

}  // namespace tessellon
