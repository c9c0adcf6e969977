/*
 * Checks a web address, then either logs it or hands it to xdg-open, depending on a process-wide
 * mode that starts as log-only. The last address is recorded only on success, so a refused or
 * failed one leaves the earlier value.
 */
#include "platform/ui/system_browser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/engine/log.h"

namespace tessellon {
namespace {

SystemBrowser::Mode g_mode = SystemBrowser::Mode::LogOnly;
std::string g_lastOpened;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// xdg-open in a grandchild, so that nothing is left to reap once it exits; the intermediate
// child exits at once and is reaped here.
bool LaunchXdgOpen(const std::string& url) {
    // execvp wants mutable strings, hence the copies; they are made before the fork, so the child
    // allocates nothing.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(argv[0], argv);
            // _exit skips the exit handlers and stdio flushing that belong to the parent process.
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Status 0 means the second fork worked; the grandchild's own exit code is not seen here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void SystemBrowser::SetMode(Mode mode) {
    g_mode = mode;
}

SystemBrowser::Mode SystemBrowser::mode() {
    return g_mode;
}

bool SystemBrowser::IsWebAddress(const std::string& url) {
    const bool web = StartsWith(url, "http://") || StartsWith(url, "https://");
    if (!web) return false;
    for (char c : url) {
        // The cast matters where char is signed: UTF-8 bytes would be negative there and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    }
    return true;
}

bool SystemBrowser::Open(const std::string& url) {
    if (!IsWebAddress(url)) {
        Log::Error("Not opening a browser for an address that is not http(s): " + url);
        return false;
    }
    if (g_mode == Mode::LogOnly) {
        Log::Info("Open in the browser: " + url);
        g_lastOpened = url;
        return true;
    }
    if (!LaunchXdgOpen(url)) {
        Log::Error("Could not start xdg-open for " + url);
        return false;
    }
    g_lastOpened = url;
    return true;
}

const std::string& SystemBrowser::LastOpened() {
    return g_lastOpened;
}

}  // namespace tessellon
