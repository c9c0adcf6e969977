#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::testing {

// The tessellon-backend program as a child process, for tests of what only a real process
// shows: the readiness line, signals, a crash in the middle of writes.
class BackendProcess {
public:
    // With withErrors, standard error comes through the same pipe as standard output.
    explicit BackendProcess(std::vector<std::string> arguments, bool withErrors = false,
                            std::vector<std::string> environment = {});
    ~BackendProcess();  // kills the process if it still runs
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    // The first line of standard output, or empty when none came within the time.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Everything written until the process closes its output, or until the time is up.
    std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void Signal(int signal);
    // The exit code, -signal when killed by one, or null on time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    pid_t _pid = -1;
    int _stdout = -1;
    std::string _buffer;
};

// The port of a "tessellon-backend listening on http://127.0.0.1:PORT" line, or 0.
int PortOfReadinessLine(const std::string& line);

}  // namespace tessellon::testing
