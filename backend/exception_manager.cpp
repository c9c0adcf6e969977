/*
 * Carries error and exception lines from the log stream to the backend in two stages. The listener
 * files lines into a mutex-guarded inbox on whichever thread logs them. Update then empties the
 * inbox and hands each line to LogReceived, which spends the allowance and starts the send.
 * OnDisable discards whatever Update has not yet taken.
 */
#include "backend/exception_manager.h"

#include <mutex>
#include <vector>

#include "backend/brick_server_interface.h"
#include "platform/engine/log.h"

namespace tessellon {

struct ExceptionManager::Inbox {
    struct Line {
        std::string condition;
        std::string stacktrace;
        std::string type;
    };
    std::mutex mutex;
    std::vector<Line> lines;
};

namespace {

bool IsReported(LogLevel level) {
    return level == LogLevel::Error || level == LogLevel::Exception;
}

// Checked both in the listener and in LogReceived, because a direct call to LogReceived bypasses
// the listener.
bool IsAboutTheReportItself(const std::string& text) {
    return text.find("report-exception") != std::string::npos;
}

}  // namespace

ExceptionManager::ExceptionManager() : _inbox(std::make_shared<Inbox>()) {}

// Token 0 means no listener is registered, so a component that was already disabled removes
// nothing here.
ExceptionManager::~ExceptionManager() {
    if (_listenerToken != 0) Log::RemoveListener(_listenerToken);
}

void ExceptionManager::OnEnable() {
    if (_listenerToken != 0) return;
    // The listener holds the inbox, not the component: the log may still call a listener for a
    // moment after it was removed.
    _listenerToken = Log::AddListener(
        [inbox = _inbox](const std::string& text, const std::string& where, LogLevel level) {
            if (!IsReported(level) || IsAboutTheReportItself(text)) return;
            std::lock_guard lock(inbox->mutex);
            if (inbox->lines.size() >= static_cast<std::size_t>(ExceptionsPerCooldown)) return;
            inbox->lines.push_back({text, where, LogLevelName(level)});
        });
}

void ExceptionManager::OnDisable() {
    if (_listenerToken == 0) return;
    Log::RemoveListener(_listenerToken);
    _listenerToken = 0;
    std::lock_guard lock(_inbox->mutex);
    _inbox->lines.clear();
}

void ExceptionManager::Update() {
    std::vector<Inbox::Line> lines;
    {
        std::lock_guard lock(_inbox->mutex);
        // Swapping keeps the lock short. Reporting happens after it is released, so a line logged
        // on this thread while sending can be filed without locking the same mutex twice.
        lines.swap(_inbox->lines);
    }
    for (const Inbox::Line& line : lines) LogReceived(line.condition, line.stacktrace, line.type);
}

void ExceptionManager::LogReceived(const std::string& condition, const std::string& stacktrace,
                                   const std::string& type) {
    if (_exceptionsLeftBeforeTimeout <= 0) return;
    if (type != LogLevelName(LogLevel::Error) && type != LogLevelName(LogLevel::Exception)) return;
    if (IsAboutTheReportItself(condition)) return;
    if (BrickServerInterface* server = BrickServerInterface::GetInstance()) {
        server->StartSequence(server->SendException(condition, stacktrace, type));
    }
    // Spent even when no server was found. The fifth line takes the allowance from 1 to 0 and
    // starts the cool-down; later lines return at the top until it ends.
    --_exceptionsLeftBeforeTimeout;
    if (_exceptionsLeftBeforeTimeout <= 0 && !_cooldown.IsRunning()) {
        _cooldown = StartSequence(Cooldown());
    }
}

Sequence ExceptionManager::Cooldown() {
    co_await WaitSeconds{CooldownTime};
    _exceptionsLeftBeforeTimeout = ExceptionsPerCooldown;
    _cooldown = {};
}

}  // namespace tessellon
