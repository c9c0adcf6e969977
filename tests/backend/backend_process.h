#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tessellon::testing {

// The real tessellon-backend as a child process on 127.0.0.1 (a free port) with its data in a
// fresh folder; stopped with SIGTERM (then SIGKILL) when this goes.
class BackendProcess {
public:
    // keepAliveSeconds: how long the service keeps an idle connection; 0 lets a test end at
    // once, a client that sends many requests wants its connections kept.
    explicit BackendProcess(const std::string& executable, int keepAliveSeconds = 0) {
        _dataDir = std::filesystem::temp_directory_path() /
                   ("tessellon-backend-e2e-" + std::to_string(::getpid()) + "-" +
                    std::to_string(_counter++));
        std::filesystem::remove_all(_dataDir);
        int out[2];
        if (::pipe(out) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            // The child goes with the test, also when the test itself crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string data = _dataDir.string();
            const std::string keepAlive = std::to_string(keepAliveSeconds);
            ::execl(executable.c_str(), executable.c_str(), "--listen", "127.0.0.1:0", "--data",
                    data.c_str(), "--export-cooldown", "0", "--keep-alive", keepAlive.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        _out = out[0];
        ReadUrl();
    }

    ~BackendProcess() {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            int status = 0;
            while (::waitpid(_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > limit) {
                    ::kill(_pid, SIGKILL);
                    ::waitpid(_pid, &status, 0);
                    break;
                }
                ::usleep(10000);
            }
        }
        if (_out >= 0) ::close(_out);
        std::error_code ignored;
        std::filesystem::remove_all(_dataDir, ignored);
    }

    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    // "http://127.0.0.1:PORT", empty when the service did not come up.
    const std::string& url() const { return _url; }

private:
    void ReadUrl() {
        static const std::string Ready = "tessellon-backend listening on ";
        std::string text;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            pollfd fd{_out, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t got = ::read(_out, buffer, sizeof(buffer));
            if (got <= 0) return;
            text.append(buffer, static_cast<size_t>(got));
            const size_t at = text.find(Ready);
            const size_t end = at == std::string::npos ? at : text.find('\n', at);
            if (end != std::string::npos) {
                _url = text.substr(at + Ready.size(), end - at - Ready.size());
                while (!_url.empty() && _url.back() == '/') _url.pop_back();
                return;
            }
        }
    }

    static inline int _counter = 0;
    std::filesystem::path _dataDir;
    pid_t _pid = -1;
    int _out = -1;
    std::string _url;
};

}  // namespace tessellon::testing
