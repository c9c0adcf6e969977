/*
 * Runs a table of addresses through SystemBrowser::Open and checks which are accepted, what
 * LastOpened then holds and how many refusals are logged.
 */
#include "platform/ui/system_browser.h"

#include <gtest/gtest.h>

#include "platform/engine/log.h"

namespace tessellon {
namespace {

TEST(SystemBrowserTest, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.test/exports/123456", true},
        {"http://127.0.0.1:8420/exports/123456", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"http://x/ --new-window", false},
        {"", false},
    };
    LogCapture log;
    Log::SetConsoleEnabled(false);
    for (const Case& c : cases) {
        EXPECT_EQ(SystemBrowser::Open(c.url), c.opened) << c.url;
        if (c.opened) EXPECT_EQ(SystemBrowser::LastOpened(), c.url);
    }
    Log::SetConsoleEnabled(true);
    // One error for each of the five refused rows, including the empty string and the http address
    // with a space in it.
    EXPECT_EQ(log.Count(LogLevel::Error, "not http(s)"), 5);
}

}  // namespace
}  // namespace tessellon
