/*
 * Holds the release number as one constant for all code that includes it.
 */
#pragma once

namespace tessellon {

inline constexpr const char* ReleaseVersion = "0.2.40";

}  // namespace tessellon
