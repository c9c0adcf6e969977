#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/sequence.h"

namespace tessellon {

// Forwards the program's error and exception log lines to the backend service through
// BrickServerInterface::SendException, at most five in a burst: the allowance comes back as a
// whole 5 s after it ran out. Warnings, plain lines and assertions are never reported.
//
// The log stream may deliver a line on any thread: the listener only files it (under a lock,
// at most a burst's worth, the rest are dropped as they would be anyway) and the component
// reports what was filed in its next Update, on the main thread, where the allowance and the
// cool-down live. A line about the report request itself ("report-exception" in its text) is
// never reported, so a failing report cannot feed another.
class ExceptionManager final : public Component {
public:
    static constexpr std::int32_t ExceptionsPerCooldown = 5;
    static constexpr double CooldownTime = 5.0;

    ExceptionManager();
    ~ExceptionManager() override;

    // What the listener does with a line; public so that a test can feed lines directly.
    void LogReceived(const std::string& condition, const std::string& stacktrace,
                     const std::string& type);

    std::int32_t exceptionsLeftBeforeTimeout() const { return _exceptionsLeftBeforeTimeout; }
    bool coolingDown() const { return _cooldown.IsRunning(); }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Inbox;
    Sequence Cooldown();

    std::shared_ptr<Inbox> _inbox;
    int _listenerToken = 0;
    std::int32_t _exceptionsLeftBeforeTimeout = ExceptionsPerCooldown;
    SequenceHandle _cooldown;
};

}  // namespace tessellon
