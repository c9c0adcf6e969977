#pragma once

#include <string>

namespace tessellon {

// The release this client is. The minor string is part of every room-service room name, so
// clients of different minor versions never meet in a room.
struct ReleaseVersion {
    static constexpr int Major = 0;
    static constexpr int Minor = 2;
    static constexpr int Patch = 40;

    // "0.2.40"
    static std::string VersionString() {
        return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
    }
    // "0.2"
    static std::string MinorString() { return std::to_string(Major) + "." + std::to_string(Minor); }
};

}  // namespace tessellon
