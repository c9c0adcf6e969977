/*
 * Chooses the export store by the scheme at the start of the database URL and lays out its folders
 * under the data directory.
 */
#include "services/backend/export/open_export_files.h"

#include "services/backend/export/folder_export_files.h"
#include "services/backend/export/postgres_export_files.h"
#include "services/backend/storage/postgres_connection.h"

namespace tessellon {

std::unique_ptr<ExportFileStore> OpenExportFiles(const std::string& databaseUrl,
                                                 const std::string& dataDir) {
    const std::filesystem::path data(dataDir);
    if (databaseUrl.starts_with("postgresql://") || databaseUrl.starts_with("postgres://")) {
        // The lambda holds its own copy of the URL, because the store connects again later, when
        // this call's arguments may be gone.
        return std::make_unique<PostgresExportFiles>(
            [databaseUrl] { return OpenPostgresConnection(databaseUrl); }, data / "export-work",
            data / "export-cache");
    }
    return std::make_unique<FolderExportFiles>(data / "exports");
}

}  // namespace tessellon
