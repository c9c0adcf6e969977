#pragma once

#include <memory>
#include <string>

#include "services/backend/export/export_file_store.h"

namespace tessellon {

// Where this instance keeps its exports. On PostgreSQL they go into the database, so that
// every instance on it serves them; otherwise (SQLite, one instance) they stay files under
// <dataDir>/exports. Throws StorageError when the database cannot be reached.
std::unique_ptr<ExportFileStore> OpenExportFiles(const std::string& databaseUrl,
                                                 const std::string& dataDir);

}  // namespace tessellon
