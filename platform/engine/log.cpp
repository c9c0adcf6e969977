#include "platform/engine/log.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tessellon {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Listener>> listeners;
    int nextToken = 1;
    LogLevel consoleLevel = LogLevel::Log;
    bool consoleEnabled = true;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging works during exit
    return *state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Log:
            return "Log";
        case LogLevel::Warning:
            return "Warning";
        case LogLevel::Error:
            return "Error";
        case LogLevel::Assert:
            return "Assert";
        case LogLevel::Exception:
            return "Exception";
    }
    return "Log";
}

void Log::Write(LogLevel level, std::string_view text, std::string_view where) {
    auto& state = State();
    std::vector<std::pair<int, Listener>> listeners;
    {
        std::lock_guard lock(state.mutex);
        if (state.consoleEnabled && level >= state.consoleLevel) {
            if (where.empty()) {
                std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level),
                             static_cast<int>(text.size()), text.data());
            } else {
                std::fprintf(stderr, "[%s] %.*s (%.*s)\n", LogLevelName(level),
                             static_cast<int>(text.size()), text.data(),
                             static_cast<int>(where.size()), where.data());
            }
        }
        if (state.listeners.empty()) return;
        listeners = state.listeners;
    }
    const std::string textCopy(text);
    const std::string whereCopy(where);
    for (auto& [token, listener] : listeners) {
        try {
            listener(textCopy, whereCopy, level);
        } catch (...) {
            // A failing listener must not take the log down with it.
        }
    }
}

int Log::AddListener(Listener listener) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    const int token = state.nextToken++;
    state.listeners.emplace_back(token, std::move(listener));
    return token;
}

void Log::RemoveListener(int token) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.listeners, [token](const auto& entry) { return entry.first == token; });
}

void Log::SetConsoleLevel(LogLevel level) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.consoleLevel = level;
}

void Log::SetConsoleEnabled(bool enabled) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.consoleEnabled = enabled;
}

LogCapture::LogCapture() {
    _token =
        Log::AddListener([this](const std::string& text, const std::string& where, LogLevel level) {
            std::lock_guard lock(_mutex);
            _lines.push_back({text, where, level});
        });
}

LogCapture::~LogCapture() {
    Log::RemoveListener(_token);
}

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

int LogCapture::Count(LogLevel level, std::string_view part) const {
    std::lock_guard lock(_mutex);
    return static_cast<int>(std::count_if(_lines.begin(), _lines.end(), [&](const Line& line) {
        return line.level == level && line.text.find(part) != std::string::npos;
    }));
}

bool LogCapture::Contains(std::string_view part) const {
    std::lock_guard lock(_mutex);
    return std::any_of(_lines.begin(), _lines.end(),
                       [&](const Line& line) { return line.text.find(part) != std::string::npos; });
}

void LogCapture::Clear() {
    std::lock_guard lock(_mutex);
    _lines.clear();
}

}  // namespace tessellon
