#include "platform/engine/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

namespace tessellon {
namespace {

// One added listener. `running` counts the calls in progress so that RemoveListener can wait for
// them: once it returns, the listener is never called again and none of its calls is still
// running, so its captures may be destroyed.
struct ListenerEntry {
    int token = 0;
    Log::Listener listener;
    // A caller counts itself in before it looks at `removed`, RemoveListener sets `removed`
    // before it looks at the count (both sequentially consistent): a call either sees the
    // removal and backs out, or is seen and waited for.
    std::atomic<int> running{0};
    std::atomic<bool> removed{false};
};

using ListenerList = std::vector<std::shared_ptr<ListenerEntry>>;

struct LogState {
    std::mutex mutex;
    // Copy on write: a writer takes the current list and calls it without holding `mutex`, so a
    // slow listener holds up neither other writers nor AddListener/RemoveListener.
    std::shared_ptr<const ListenerList> listeners = std::make_shared<const ListenerList>();
    int nextToken = 1;
    LogLevel consoleLevel = LogLevel::Log;
    bool consoleEnabled = true;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging works during exit
    return *state;
}

// The listener this thread is calling, if any. A line a listener writes goes to standard error
// but not to the listeners again: a listener that logs would otherwise call itself for ever.
thread_local ListenerEntry* tCalling = nullptr;

void CallListener(ListenerEntry& entry, const std::string& text, const std::string& where,
                  LogLevel level) {
    entry.running.fetch_add(1);
    if (!entry.removed.load()) {
        tCalling = &entry;
        try {
            entry.listener(text, where, level);
        } catch (...) {
            // A failing listener must not take the log down with it.
        }
        tCalling = nullptr;
    }
    entry.running.fetch_sub(1);
    if (entry.removed.load()) entry.running.notify_all();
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
    std::shared_ptr<const ListenerList> listeners;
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
        if (state.listeners->empty() || tCalling != nullptr) return;
        listeners = state.listeners;
    }
    const std::string textCopy(text);
    const std::string whereCopy(where);
    for (const auto& entry : *listeners) CallListener(*entry, textCopy, whereCopy, level);
}

int Log::AddListener(Listener listener) {
    auto& state = State();
    auto entry = std::make_shared<ListenerEntry>();
    entry->listener = std::move(listener);
    std::lock_guard lock(state.mutex);
    entry->token = state.nextToken++;
    auto list = std::make_shared<ListenerList>(*state.listeners);
    list->push_back(std::move(entry));
    const int token = list->back()->token;
    state.listeners = std::move(list);
    return token;
}

void Log::RemoveListener(int token) {
    auto& state = State();
    std::shared_ptr<ListenerEntry> entry;
    {
        std::lock_guard lock(state.mutex);
        auto list = std::make_shared<ListenerList>(*state.listeners);
        auto found = std::find_if(list->begin(), list->end(),
                                  [token](const auto& e) { return e->token == token; });
        if (found == list->end()) return;
        entry = *found;
        list->erase(found);
        state.listeners = std::move(list);
    }
    // Writers that took the list before the swap may still call the entry: mark it removed and
    // wait for the calls in progress. A listener that removes itself does not wait for itself.
    const int own = tCalling == entry.get() ? 1 : 0;
    entry->removed.store(true);
    for (int running = entry->running.load(); running > own; running = entry->running.load()) {
        entry->running.wait(running);
    }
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
