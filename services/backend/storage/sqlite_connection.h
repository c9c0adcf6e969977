#pragma once

#include <memory>
#include <string>

#include "services/backend/storage/sql_connection.h"

namespace tessellon {

// Opens an SQLite database file in WAL mode with full syncs, so that a committed transaction
// survives a power cut. readOnly connections serve the readers beside the one writer.
std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, bool readOnly);

}  // namespace tessellon
