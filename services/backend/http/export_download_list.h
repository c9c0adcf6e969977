#pragma once

#include <filesystem>
#include <string>

namespace tessellon {

// The download page's part for a finished export in `directory`: a list of the files that are
// there, each linked under publicUrl + "/exports/CODE/" with its size, and what to open them
// with, including how many bricks the LDraw model has as comments for want of a part. Files
// an older export did not write are left out.
std::string ExportDownloadList(const std::filesystem::path& directory, const std::string& roomCode,
                               const std::string& publicUrl);

}  // namespace tessellon
