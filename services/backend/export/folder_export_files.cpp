/*
 * Maps a room code and job id to a folder on disk and answers lookups from what the file system
 * holds there.
 */
#include "services/backend/export/folder_export_files.h"

namespace tessellon {

std::filesystem::path FolderExportFiles::WorkDirectory(const std::string& roomCode,
                                                       std::int64_t jobId) {
    return _folder / roomCode / std::to_string(jobId);
}

bool FolderExportFiles::Has(const std::string& roomCode, std::int64_t jobId) {
    std::error_code error;
    // The folder's presence is itself the sign that the job was kept. With the error_code
    // overload, a missing or unreadable path gives false and does not throw.
    return std::filesystem::is_directory(WorkDirectory(roomCode, jobId), error);
}

std::filesystem::path FolderExportFiles::LocalDirectory(const std::string& roomCode,
                                                        std::int64_t jobId) {
    return Has(roomCode, jobId) ? WorkDirectory(roomCode, jobId) : std::filesystem::path();
}

std::optional<StoredExportFile> FolderExportFiles::Read(const std::string& roomCode,
                                                        std::int64_t jobId,
                                                        const std::string& fileName) {
    // A name that could leave the job's folder is no file of it.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." ||
        fileName == "..") {
        return std::nullopt;
    }
    // Joined only after the checks above: appending an absolute name would replace the whole path,
    // and ".." would climb out of the job's folder.
    std::filesystem::path file = WorkDirectory(roomCode, jobId) / fileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return StoredExportFile{std::move(file), {}};
}

}  // namespace tessellon
