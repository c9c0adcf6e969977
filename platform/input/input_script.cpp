/*
 * Turns the text of an input script into events with frame numbers and hands them out as frames
 * pass. Load reads a file and gives its text to Parse, which strips comments, splits each line
 * into words and has ParseEvent build the event. The first bad line ends the parse with a reason
 * and no script. Parse refuses frame numbers that go backwards, and Take relies on that order to
 * walk the entries with a single cursor.
 */
#include "platform/input/input_script.h"

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

namespace tessellon {
namespace {

// Indexed by the value of Key, so the order here must match the enum's. The array's size is
// Key::Count: a name too many does not compile, but one too few leaves an empty name at the end.
constexpr std::array<std::string_view, static_cast<size_t>(Key::Count)> KeyNames = {
    "A",           "B",
    "C",           "D",
    "E",           "F",
    "G",           "H",
    "I",           "J",
    "K",           "L",
    "M",           "N",
    "O",           "P",
    "Q",           "R",
    "S",           "T",
    "U",           "V",
    "W",           "X",
    "Y",           "Z",
    "0",           "1",
    "2",           "3",
    "4",           "5",
    "6",           "7",
    "8",           "9",
    "Space",       "Return",
    "Escape",      "Backspace",
    "Tab",         "Delete",
    "LeftShift",   "RightShift",
    "LeftControl", "RightControl",
    "LeftAlt",     "RightAlt",
    "Up",          "Down",
    "Left",        "Right",
    "F1",          "F2",
    "F3",          "F4",
    "F5",          "F6",
    "F7",          "F8",
    "F9",          "F10",
    "F11",         "F12"};

// The words are views into the line's own text and must not outlive it. A carriage return counts
// as a blank, so files with Windows line ends, which Load reads in binary mode, parse the same.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

template <class T>
bool Number(std::string_view word, T& out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    // The whole word must be used up: "12x" stops at the x and is refused. from_chars takes no
    // leading plus sign either, so "+2" fails.
    return ec == std::errc() && end == word.data() + word.size();
}

// One line's event, or the reason it is not one.
std::optional<InputEvent> ParseEvent(const std::vector<std::string_view>& w, std::string& why) {
    InputEvent e;
    // Needs at least two words, which Parse checks first. w[0] is the frame number and counts in
    // the size checks below, so "10 key down B" has 4 words.
    const std::string_view kind = w[1];
    if (kind == "key" || kind == "mouse") {
        if (w.size() != 4 || (w[2] != "down" && w[2] != "up")) {
            why = "expected \"" + std::string(kind) + " down|up NAME\"";
            return std::nullopt;
        }
        e.down = w[2] == "down";
        if (kind == "key") {
            e.type = InputEvent::Type::Key;
            auto key = KeyFromName(w[3]);
            if (!key) {
                why = "unknown key \"" + std::string(w[3]) + "\"";
                return std::nullopt;
            }
            e.key = *key;
        } else {
            e.type = InputEvent::Type::MouseButton;
            if (w[3] == "left")
                e.button = MouseButton::Left;
            else if (w[3] == "right")
                e.button = MouseButton::Right;
            else if (w[3] == "middle")
                e.button = MouseButton::Middle;
            else {
                why = "unknown mouse button \"" + std::string(w[3]) + "\"";
                return std::nullopt;
            }
        }
        return e;
    }
    if (kind == "move") {
        float dx = 0, dy = 0;
        if (w.size() != 4 || !Number(w[2], dx) || !Number(w[3], dy)) {
            why = "expected \"move DX DY\"";
            return std::nullopt;
        }
        e.type = InputEvent::Type::MouseMove;
        e.delta = {dx, dy};
        return e;
    }
    if (kind == "wheel") {
        float notches = 0;
        if (w.size() != 3 || !Number(w[2], notches)) {
            why = "expected \"wheel NOTCHES\"";
            return std::nullopt;
        }
        e.type = InputEvent::Type::Wheel;
        e.delta = {0.0f, notches};
        return e;
    }
    if (kind == "focus") {
        if (w.size() != 3 || (w[2] != "lost" && w[2] != "gained")) {
            why = "expected \"focus lost|gained\"";
            return std::nullopt;
        }
        e.type = InputEvent::Type::Focus;
        e.down = w[2] == "gained";
        return e;
    }
    why = "unknown event \"" + std::string(kind) + "\"";
    return std::nullopt;
}

}  // namespace

std::string_view KeyName(Key key) {
    return key < Key::Count ? KeyNames[static_cast<size_t>(key)] : std::string_view();
}

std::optional<Key> KeyFromName(std::string_view name) {
    for (size_t i = 0; i < KeyNames.size(); ++i) {
        if (KeyNames[i] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

std::optional<InputScript> InputScript::Parse(std::string_view text, std::string& error) {
    InputScript script;
    long lineNumber = 0;
    long lastFrame = 0;
    size_t start = 0;
    // With <=, text that ends in a newline gets one last pass over an empty line, which is
    // skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Moved on before the line is looked at, so that the continue for a blank line cannot loop
        // forever.
        start = end + 1;
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const auto words = Words(line);
        if (words.empty()) continue;
        const std::string at = "line " + std::to_string(lineNumber) + ": ";
        long frame = 0;
        if (!Number(words[0], frame) || frame < 0) {
            error = at + "a line starts with a frame number of 0 or more";
            return std::nullopt;
        }
        // Equal frames are allowed and keep their order in the file: after frame 12, another 12
        // passes and 10 is refused.
        if (frame < lastFrame) {
            error = at + "frame " + std::to_string(frame) + " comes before frame " +
                    std::to_string(lastFrame);
            return std::nullopt;
        }
        if (words.size() < 2) {
            error = at + "a frame number needs an event after it";
            return std::nullopt;
        }
        std::string why;
        auto event = ParseEvent(words, why);
        if (!event) {
            error = at + why;
            return std::nullopt;
        }
        lastFrame = frame;
        script.entries.push_back({frame, *event});
        if (end == text.size()) break;
    }
    return script;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the input script " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // The temporary string lasts until Parse returns, and the entries hold values rather than
    // views into it.
    auto script = Parse(text.str(), error);
    if (!script) error = path + ": " + error;
    return script;
}

// Entries of skipped frames are included: with events at 10 and 12, Take(9) gives none and a
// following Take(15) gives both. The cursor only moves forward, so a later call never repeats
// them.
std::vector<InputEvent> InputScript::Take(long frame) {
    std::vector<InputEvent> due;
    while (_next < entries.size() && entries[_next].frame <= frame)
        due.push_back(entries[_next++].event);
    return due;
}

}  // namespace tessellon
