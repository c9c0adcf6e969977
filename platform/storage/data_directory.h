#pragma once

#include <filesystem>
#include <optional>

namespace tessellon {

// The folder where Tessellon keeps the player's data, after the XDG base directory rules:
// $XDG_DATA_HOME/tessellon when XDG_DATA_HOME is an absolute path (a relative or empty one is
// ignored, as the rules say), else $HOME/.local/share/tessellon, where a missing HOME is looked
// up in the user database. None when no home is known. The folder is not created here.
std::optional<std::filesystem::path> UserDataDirectory();

// The same rule on given values (null: unset), without the user-database fallback.
std::optional<std::filesystem::path> UserDataDirectoryFrom(const char* xdgDataHome,
                                                           const char* home);

}  // namespace tessellon
