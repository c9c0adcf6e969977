#pragma once

#include <memory>
#include <string>

#include "services/backend/storage/backend_storage.h"

namespace tessellon {

// Opens the storage a database URL names: "sqlite:PATH" (the file is made if missing) or
// "postgresql://..." / "postgres://..." (libpq's URL form). Throws StorageError for an unknown
// scheme or a database that cannot be opened.
std::unique_ptr<BackendStorage> OpenStorage(const std::string& databaseUrl);

// The URL for display and logs: a PostgreSQL password is replaced by "***".
std::string RedactDatabaseUrl(const std::string& databaseUrl);

}  // namespace tessellon
