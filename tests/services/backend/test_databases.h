#pragma once

#include <filesystem>
#include <string>

namespace tessellon::testing {

enum class StorageKind { Sqlite, Postgres };

const char* StorageName(StorageKind kind);

// A database URL nobody else uses: a new SQLite file under dir, or a new database on the
// test PostgreSQL server (the one the test run started, or one this process starts itself).
std::string FreshDatabaseUrl(StorageKind kind, const std::filesystem::path& dir);

// A new empty directory under the system's temporary directory, removed at process exit.
std::filesystem::path FreshTempDir(const std::string& label);

}  // namespace tessellon::testing
