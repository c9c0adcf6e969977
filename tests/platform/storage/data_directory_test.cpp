/*
 * Checks how the user's data folder is chosen: a table of environment value pairs runs through
 * UserDataDirectoryFrom, then one call to UserDataDirectory looks at the real process.
 */
#include "platform/storage/data_directory.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(DataDirectory, FollowsTheXdgRules) {
    // Only an absolute xdgDataHome wins; null, empty or relative falls back to home, and without a
    // usable home there is no directory.
    const struct {
        const char* xdgDataHome;
        const char* home;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"/data/xdg", "/home/ann", "/data/xdg/tessellon"},
        {nullptr, "/home/ann", "/home/ann/.local/share/tessellon"},
        {"", "/home/ann", "/home/ann/.local/share/tessellon"},
        {"relative/xdg", "/home/ann", "/home/ann/.local/share/tessellon"},
        {"/data/xdg", nullptr, "/data/xdg/tessellon"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {"relative", "also-relative", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserDataDirectoryFrom(c.xdgDataHome, c.home), c.expected)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " / "
            << (c.home ? c.home : "(unset)");
    }
}

TEST(DataDirectory, TheProcessHasOne) {
    const auto directory = UserDataDirectory();
    // Ends the test on an empty optional, which the lines below would otherwise dereference.
    ASSERT_TRUE(directory.has_value());
    EXPECT_TRUE(directory->is_absolute());
    EXPECT_EQ(directory->filename(), "tessellon");
}

}  // namespace
}  // namespace tessellon
