/*
 * Runs the backend program as a child process with its output on a pipe, so that a test can read
 * it, signal it and wait for its end. ReadLine and ReadAll share _buffer: bytes read past one line
 * are kept for the next call. A positive _pid means a child not yet reaped, and Wait sets it to
 * -1, after which Signal and the destructor leave the process alone.
 */
#include "tests/services/backend/backend_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace tessellon::testing {

BackendProcess::BackendProcess(std::vector<std::string> arguments, bool withErrors,
                               std::vector<std::string> environment) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    if (withErrors) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The program name goes in first, as argv[0]. This must happen before the pointers below are
    // taken, because inserting moves the strings.
    arguments.insert(arguments.begin(), TESSELLON_BACKEND_EXE);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Given an environment, the process gets only that one.
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // An empty list means the child inherits this process's environment, not that it gets none.
    const int rc = posix_spawn(&_pid, TESSELLON_BACKEND_EXE, &actions, nullptr, argv.data(),
                               environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the write end left open here, reads would never see the end of the output after the
    // child exits.
    close(pipeEnds[1]);
    _stdout = pipeEnds[0];
    if (rc != 0) {
        // The destructor does not run when the constructor throws, so the read end is closed here.
        close(_stdout);
        throw std::runtime_error("cannot start " + std::string(TESSELLON_BACKEND_EXE));
    }
}

BackendProcess::~BackendProcess() {
    if (_pid > 0) {
        kill(_pid, SIGKILL);
        // Waiting after the kill reaps the child, so no zombie is left behind.
        waitpid(_pid, nullptr, 0);
    }
    if (_stdout >= 0) {
        close(_stdout);
    }
}

// Returns the line without its newline, or an empty string on timeout, end of output or error. An
// unfinished line stays in _buffer.
std::string BackendProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const std::size_t end = _buffer.find('\n'); end != std::string::npos) {
            std::string line = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return {};
        }
        pollfd fd{_stdout, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        char chunk[256];
        const ssize_t got = read(_stdout, chunk, sizeof(chunk));
        if (got <= 0) {
            return {};
        }
        _buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

// Reads until the output ends or the time for the whole call is up, and returns what came either
// way.
std::string BackendProcess::ReadAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{_stdout, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char chunk[256];
        const ssize_t got = read(_stdout, chunk, sizeof(chunk));
        if (got <= 0) {
            break;
        }
        _buffer.append(chunk, static_cast<std::size_t>(got));
    }
    return std::exchange(_buffer, {});
}

void BackendProcess::Signal(int signal) {
    if (_pid > 0) {
        kill(_pid, signal);
    }
}

// Gives the exit code, or the negative signal number if a signal ended the child: -9 for SIGKILL.
// Empty means the time ran out or there is no child left to wait for.
std::optional<int> BackendProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (_pid > 0) {
        int status = 0;
        const pid_t done = waitpid(_pid, &status, WNOHANG);
        if (done == _pid) {
            _pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// The whole line must match, otherwise the result is 0; a line ending in :8080 gives 8080.
int PortOfReadinessLine(const std::string& line) {
    static const std::regex pattern(
        R"(^tessellon-backend listening on http://127\.0\.0\.1:(\d+)$)");
    std::smatch match;
    if (!std::regex_match(line, match, pattern)) {
        return 0;
    }
    return std::stoi(match[1]);
}

}  // namespace tessellon::testing
