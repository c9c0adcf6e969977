/*
 * Picks the database backend from the scheme of a URL and gives SqlStorage a function that opens
 * its connections on demand, and masks the password in URLs that are shown, as in the error for an
 * unknown scheme.
 */
#include "services/backend/storage/open_storage.h"

#include "services/backend/storage/postgres_connection.h"
#include "services/backend/storage/sql_storage.h"
#include "services/backend/storage/sqlite_connection.h"

namespace tessellon {
namespace {

// A text shorter than the prefix is no error: substr stops at its end and the comparison fails.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::unique_ptr<BackendStorage> OpenStorage(const std::string& databaseUrl) {
    if (StartsWith(databaseUrl, "sqlite:")) {
        std::string path = databaseUrl.substr(7);
        if (path.empty()) {
            throw StorageError("the sqlite: database URL needs a file path");
        }
        return std::make_unique<SqlStorage>(SqlDialect::Sqlite, [path](bool readOnly) {
            return OpenSqliteConnection(path, readOnly);
        });
    }
    if (StartsWith(databaseUrl, "postgresql://") || StartsWith(databaseUrl, "postgres://")) {
        // The read-only flag is ignored here, so readers and writers get the same kind of
        // connection.
        return std::make_unique<SqlStorage>(SqlDialect::Postgres, [databaseUrl](bool) {
            return OpenPostgresConnection(databaseUrl);
        });
    }
    throw StorageError("unknown database URL scheme (use sqlite:PATH or postgresql://...): " +
                       RedactDatabaseUrl(databaseUrl));
}

std::string RedactDatabaseUrl(const std::string& databaseUrl) {
    const std::size_t scheme = databaseUrl.find("://");
    if (scheme == std::string::npos) {
        return databaseUrl;
    }
    const std::size_t at = databaseUrl.find('@', scheme + 3);
    if (at == std::string::npos) {
        return databaseUrl;
    }
    const std::size_t colon = databaseUrl.find(':', scheme + 3);
    // A colon after the '@' belongs to the port, as in "u@db:5432", so there is no password to
    // hide; "u:pw@db" becomes "u:***@db".
    if (colon == std::string::npos || colon > at) {
        return databaseUrl;
    }
    return databaseUrl.substr(0, colon + 1) + "***" + databaseUrl.substr(at);
}

}  // namespace tessellon
