/*
 * Works out the per-user data folder from the environment, with the system's user database as the
 * last resort. UserDataDirectory passes the environment's values to UserDataDirectoryFrom, which
 * depends on its arguments alone, and asks the database when that gives nothing. Paths are built
 * but not checked for existence.
 */
#include "platform/storage/data_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tessellon {

namespace {

constexpr const char* AppFolder = "tessellon";

std::optional<std::filesystem::path> HomeFromUserDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is not an error to getpwuid_r: it returns 0 and leaves found null,
    // so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    // pw_dir points into buffer, so the path must copy it before the function returns.
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> UserDataDirectoryFrom(const char* xdgDataHome,
                                                           const char* home) {
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return std::filesystem::path(xdgDataHome) / AppFolder;
    }
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share" / AppFolder;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> UserDataDirectory() {
    const char* home = std::getenv("HOME");
    if (auto directory = UserDataDirectoryFrom(std::getenv("XDG_DATA_HOME"), home)) {
        return directory;
    }
    // Reached for a relative or empty HOME as well as a missing one.
    if (auto fallbackHome = HomeFromUserDatabase()) {
        return *fallbackHome / ".local" / "share" / AppFolder;
    }
    return std::nullopt;
}

}  // namespace tessellon
