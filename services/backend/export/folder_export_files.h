#pragma once

#include "services/backend/export/export_file_store.h"

namespace tessellon {

// Exports as files under <folder>/<code>/<job id>/, written there in place: one instance's
// own data folder, or a folder every instance mounts.
class FolderExportFiles final : public ExportFileStore {
public:
    explicit FolderExportFiles(std::filesystem::path folder) : _folder(std::move(folder)) {}

    std::filesystem::path WorkDirectory(const std::string& roomCode, std::int64_t jobId) override;
    void Keep(const std::string&, std::int64_t) override {}  // the writer's rename is the keep
    bool Has(const std::string& roomCode, std::int64_t jobId) override;
    std::filesystem::path LocalDirectory(const std::string& roomCode, std::int64_t jobId) override;
    std::optional<StoredExportFile> Read(const std::string& roomCode, std::int64_t jobId,
                                         const std::string& fileName) override;

private:
    std::filesystem::path _folder;
};

}  // namespace tessellon
