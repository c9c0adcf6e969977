#pragma once

#include <string>

namespace tessellon {

// Opens a web address in the system browser. Only http:// and https:// addresses are opened;
// anything else is refused with an error in the log. On Linux the address goes to xdg-open as
// one argument of its own (no shell sees it), and the program does not wait for the browser.
// A program without a window (headless, tests) only logs the address. Main thread only.
class SystemBrowser {
public:
    enum class Mode { LogOnly, Launch };

    static void SetMode(Mode mode);
    static Mode mode();

    // True when the address was handed on (or logged); false when refused or the launch failed.
    static bool Open(const std::string& url);
    // The last address handed on, for the console and tests; empty before the first.
    static const std::string& LastOpened();

    static bool IsWebAddress(const std::string& url);
};

}  // namespace tessellon
