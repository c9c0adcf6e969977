#pragma once

#include <memory>
#include <string>

#include "services/backend/storage/sql_connection.h"

namespace tessellon {

// Connects to PostgreSQL with a libpq connection string or URL ("postgresql://..."). Throws
// StorageError when the server cannot be reached; the message leaves out the password.
std::unique_ptr<SqlConnection> OpenPostgresConnection(const std::string& url);

}  // namespace tessellon
