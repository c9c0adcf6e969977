#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessellon::testing {

// A program run by a test or a bench: its standard input and output are pipes, its standard
// error goes to a file ("/dev/null" to drop it). Killed when the object goes, and also when the
// process that started it dies.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& stderrPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return _pid > 0; }
    pid_t pid() const { return _pid; }

    void WriteLine(const std::string& line);

    // The next line of standard output, or none after the time-out or at its end.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // The first line that contains `part`, skipping others.
    std::optional<std::string> ReadLineContaining(const std::string& part,
                                                  std::chrono::milliseconds timeout);
    // The next line that answers a command (a JSON object with "event"), keeping the notices
    // printed before it ({"notice":...}) in notices().
    std::optional<std::string> ReadAnswer(std::chrono::milliseconds timeout);
    const std::vector<std::string>& notices() const { return _notices; }

    void CloseInput();

    // Waits for the exit; the exit code (128 + the signal when killed), or -1 after the
    // time-out.
    int Wait(std::chrono::milliseconds timeout);
    // Asks the program to stop (SIGTERM) and waits for it; kills it after the time-out.
    int Stop(std::chrono::milliseconds timeout);

private:
    // The first line for which `wanted` holds, skipping the others.
    std::optional<std::string> ReadLineWhere(const std::function<bool(const std::string&)>& wanted,
                                             std::chrono::milliseconds timeout);

    pid_t _pid = -1;
    int _stdin = -1;
    int _stdout = -1;
    bool _exited = false;
    std::string _buffer;
    std::vector<std::string> _notices;
};

}  // namespace tessellon::testing
