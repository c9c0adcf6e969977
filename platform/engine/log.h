#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon {

// The levels of the debug log, as a game engine names them.
enum class LogLevel { Log, Warning, Error, Assert, Exception };

const char* LogLevelName(LogLevel level);

// The process-wide debug log. Writing, adding and removing listeners are thread-safe. Listeners
// are called on the thread that wrote the line, without any lock of the log held, so a listener
// must be thread-safe itself and may add or remove listeners. A listener receives the text, the
// stack trace or location ("where", may be empty) and the level. Lines a listener writes itself
// go to standard error only, never back to the listeners.
class Log {
public:
    using Listener =
        std::function<void(const std::string& text, const std::string& where, LogLevel level)>;

    static void Write(LogLevel level, std::string_view text, std::string_view where = {});
    static void Info(std::string_view text) { Write(LogLevel::Log, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Exception(std::string_view text, std::string_view where) {
        Write(LogLevel::Exception, text, where);
    }

    // Returns a token for RemoveListener.
    static int AddListener(Listener listener);
    // Once this returns the listener is not called again and no call of it is still running
    // (it waits for calls in progress on other threads), so what it captures may be destroyed.
    // A listener may remove itself. Two listeners that remove each other at the same moment on
    // two threads would wait for each other: don't.
    static void RemoveListener(int token);

    // Lines below this level are not written to standard error (listeners still get them).
    static void SetConsoleLevel(LogLevel level);
    // When false nothing is written to standard error (tests, the headless console).
    static void SetConsoleEnabled(bool enabled);
};

// Records every line while alive; for tests.
class LogCapture {
public:
    struct Line {
        std::string text;
        std::string where;
        LogLevel level;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    // Lines of one level whose text contains the given part.
    int Count(LogLevel level, std::string_view part = {}) const;
    bool Contains(std::string_view part) const;
    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<Line> _lines;
    int _token;
};

}  // namespace tessellon
