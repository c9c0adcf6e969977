/*
 * Runs a program with fork and execv, writes to its standard input through one pipe and reads its
 * standard output from another. The reading methods all end in ReadLine, which gathers raw chunks
 * in _buffer and hands out one line at a time, so text past a newline waits for the next call.
 * Wait reaps the child and sets _exited, which keeps Stop and the destructor from signalling a pid
 * that is no longer the child's.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessellon::testing {
namespace {

// The cast truncates, so less than a whole millisecond left counts as 0, which the callers take as
// expired.
std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stderrPath) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0) return;
    if (::pipe(out) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    _pid = ::fork();
    if (_pid == 0) {
        // The child goes with the test, also when the test itself crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // If the file cannot be opened, the child keeps the standard error it inherited.
        if (err >= 0) ::dup2(err, 2);
        ::close(in[1]);
        ::close(out[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the list by this null. It returns only on failure, and the child
        // then exits with 127, which Wait reports.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent's copy of out[1] is closed by now; while it stayed open, read would not report
    // the end of the output after the child's exit.
    _stdin = in[1];
    _stdout = out[0];
}

ChildProcess::~ChildProcess() {
    if (_stdin >= 0) ::close(_stdin);
    if (_pid > 0 && !_exited) {
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
    if (_stdout >= 0) ::close(_stdout);
}

void ChildProcess::WriteLine(const std::string& line) {
    if (_stdin < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] auto n = ::write(_stdin, text.data(), text.size());
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const size_t newline = _buffer.find('\n');
        // The buffer is checked before the deadline, so a line already received is returned even
        // with a time-out of 0.
        if (newline != std::string::npos) {
            std::string line = _buffer.substr(0, newline);
            _buffer.erase(0, newline + 1);
            return line;
        }
        const auto left = Left(deadline);
        if (left.count() <= 0 || _stdout < 0) return std::nullopt;
        pollfd p{_stdout, POLLIN, 0};
        // A time-out or an interrupting signal goes round again, and the deadline check decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(_stdout, chunk, sizeof chunk);
        // At the end of the output, a last line without a newline stays in _buffer and is not
        // returned.
        if (n <= 0) return std::nullopt;
        _buffer.append(chunk, static_cast<size_t>(n));
    }
}

std::optional<std::string> ChildProcess::ReadLineWhere(
    const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = Left(deadline);
        if (left.count() <= 0) return std::nullopt;
        // Passing on only the time left keeps skipped lines from extending the caller's time-out.
        auto line = ReadLine(left);
        if (!line) return std::nullopt;
        if (wanted(*line)) return line;
    }
}

std::optional<std::string> ChildProcess::ReadLineContaining(const std::string& part,
                                                            std::chrono::milliseconds timeout) {
    return ReadLineWhere(
        [&](const std::string& line) { return line.find(part) != std::string::npos; }, timeout);
}

std::optional<std::string> ChildProcess::ReadAnswer(std::chrono::milliseconds timeout) {
    return ReadLineWhere(
        [this](const std::string& line) {
            if (line.rfind("{\"notice\"", 0) != 0) return true;
            _notices.push_back(line);
            return false;
        },
        timeout);
}

void ChildProcess::CloseInput() {
    if (_stdin >= 0) ::close(_stdin);
    // The destructor would otherwise close this number again, when it may belong to another file.
    _stdin = -1;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (_pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _exited = true;
            // A child killed by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ::usleep(10000);
    }
    return -1;
}

int ChildProcess::Stop(std::chrono::milliseconds timeout) {
    if (_pid <= 0 || _exited) return -1;
    ::kill(_pid, SIGTERM);
    const int code = Wait(timeout);
    if (code >= 0) return code;
    ::kill(_pid, SIGKILL);
    // The second wait has its own full time-out, so Stop can take twice the time given.
    return Wait(timeout);
}

}  // namespace tessellon::testing
