#include "services/backend/storage/sqlite_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace tessellon {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A step that finds a lock taken (the destination is ours alone, so only a source in the
// middle of WAL recovery does that) is tried again for this long.
constexpr auto BusyGiveUp = std::chrono::seconds(10);

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The temporary file's name: hidden, beside the target (so the rename never crosses a file
// system), and never taken for a finished backup by a name pattern.
fs::path TemporaryPathFor(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    return target.parent_path() / ("." + target.filename().string() + ".partial-" +
                                   std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

class Database {
public:
    Database() = default;
    ~Database() { Close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // An error text, or empty.
    std::string Open(const fs::path& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
            Close();
            return message;
        }
        sqlite3_busy_timeout(_db, 10000);
        return {};
    }

    // The first column of the first row (empty when none), or an error text in `error`.
    std::string Query(const char* sql, std::string& error) {
        std::string first;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(_db);
            return {};
        }
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            first = text ? reinterpret_cast<const char*>(text) : "";
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
        }
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(_db);
        }
        sqlite3_finalize(statement);
        return first;
    }

    std::string Execute(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errmsg(_db);
            sqlite3_free(message);
            return text;
        }
        return {};
    }

    // An error text, or empty.
    std::string Close() {
        if (_db == nullptr) {
            return {};
        }
        std::string error;
        if (sqlite3_close(_db) != SQLITE_OK) {
            error = sqlite3_errmsg(_db);
            sqlite3_close_v2(_db);
        }
        _db = nullptr;
        return error;
    }

    sqlite3* Handle() const { return _db; }

private:
    sqlite3* _db = nullptr;
};

// Syncs a file or folder; an error text, or empty.
std::string Sync(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return ErrnoText(errno);
    }
    std::string error;
    if (::fsync(fd) != 0) {
        error = ErrnoText(errno);
    }
    ::close(fd);
    return error;
}

void RemoveTemporary(const fs::path& temporary) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        fs::remove(temporary.string() + suffix, ignored);
    }
}

// Copies every page of the source's snapshot into the empty destination; an error text, or
// empty.
std::string CopyPages(Database& source, Database& destination, const SqliteBackupOptions& options,
                      const fs::path& temporary, const std::string& targetText) {
    // The copy's pages are handed to the disk in slices as they are written, rather than left
    // for one sync of the whole file at the end: that sync floods the disk and holds the
    // service's commit syncs behind it (a stall of a quarter of a second for 1 GB here).
    // Slices much smaller keep the disk busy all along and double the commits' p99.
    std::string error;
    const std::int64_t pageBytes = std::atoll(source.Query("PRAGMA page_size", error).c_str());
    std::int64_t unflushed = 0;
    sqlite3_backup* backup =
        sqlite3_backup_init(destination.Handle(), "main", source.Handle(), "main");
    if (backup == nullptr) {
        return "cannot start the backup into " + targetText + ": " +
               sqlite3_errmsg(destination.Handle());
    }
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    Clock::time_point busySince{};
    for (;;) {
        if (options.cancel != nullptr && options.cancel->load()) {
            error = "cancelled";
            break;
        }
        const int rc = sqlite3_backup_step(backup, options.pagesPerStep);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            const Clock::time_point now = Clock::now();
            if (busySince == Clock::time_point{}) {
                busySince = now;
            } else if (now - busySince > BusyGiveUp) {
                error = "the database stayed locked: " + std::string(sqlite3_errstr(rc));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (rc != SQLITE_OK) {
            error = sqlite3_errstr(rc);  // a full disk, an I/O error, a damaged source
            break;
        }
        busySince = {};
        unflushed += options.pagesPerStep * pageBytes;
        if (fd >= 0 && options.writeBackBytes > 0 && unflushed >= options.writeBackBytes) {
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // starts it, does not wait
            unflushed = 0;
        }
        if (options.pause.count() > 0) {
            std::this_thread::sleep_for(options.pause);
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (error.empty() && finished != SQLITE_OK) {
        error = sqlite3_errstr(finished);
    }
    return error;
}

// Makes the finished copy a plain one-file database and checks it; an error text, or empty.
std::string SealAndCheck(const fs::path& temporary) {
    Database copy;
    if (std::string error = copy.Open(temporary, SQLITE_OPEN_READWRITE); !error.empty()) {
        return error;
    }
    // The copied header still says WAL; a rollback-journal file needs no -wal or -shm beside
    // it, so it can be read from read-only media and copied as one file.
    std::string error;
    const std::string mode = copy.Query("PRAGMA journal_mode=DELETE", error);
    if (!error.empty()) {
        return error;
    }
    if (mode != "delete") {
        return "cannot leave WAL mode (journal mode " + mode + ")";
    }
    // A page damaged badly enough stops the check itself with an error instead of a verdict.
    const std::string verdict = copy.Query("PRAGMA integrity_check", error);
    if (!error.empty() || verdict != "ok") {
        return "the copy fails the integrity check: " + (error.empty() ? verdict : error);
    }
    return copy.Close();
}

}  // namespace

SqliteBackupResult BackupSqliteDatabase(const fs::path& source, const fs::path& target,
                                        const SqliteBackupOptions& options) {
    const Clock::time_point started = Clock::now();
    SqliteBackupResult result;
    const std::string targetText = target.string();
    const std::string sourceText = source.string();
    auto fail = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };

    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        return fail("no SQLite database at " + sourceText);
    }
    if (fs::is_directory(target, ec)) {
        return fail("cannot write " + targetText + ": it is a folder");
    }
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) {
        return fail("cannot write " + targetText + ": it is the database itself");
    }

    // Made here rather than by SQLite, whose first write comes only after the source is open
    // and gives a vaguer message for a path that cannot be written.
    const fs::path temporary = TemporaryPathFor(target);
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        return fail("cannot write " + targetText + ": " + ErrnoText(errno));
    }
    ::close(fd);
    auto failAndClean = [&](std::string error) {
        RemoveTemporary(temporary);
        return fail(std::move(error));
    };

    {
        Database from;
        if (std::string error = from.Open(source, SQLITE_OPEN_READONLY); !error.empty()) {
            return failAndClean("cannot open " + sourceText + ": " + error);
        }
        // The one read transaction that every step of the copy shares (see the header).
        std::string error = from.Execute("BEGIN");
        if (error.empty()) {
            from.Query("SELECT count(*) FROM sqlite_schema", error);
        }
        if (!error.empty()) {
            return failAndClean("cannot read " + sourceText + ": " + error);
        }
        Database to;
        if (error = to.Open(temporary, SQLITE_OPEN_READWRITE); !error.empty()) {
            return failAndClean("cannot write " + targetText + ": " + error);
        }
        // A copy that fails is thrown away whole, and it is synced once at the end: it
        // needs neither a journal nor syncs of its own.
        to.Execute("PRAGMA journal_mode=OFF");
        to.Execute("PRAGMA synchronous=OFF");
        if (error = CopyPages(from, to, options, temporary, targetText); !error.empty()) {
            return failAndClean(error == "cancelled" ? "backup to " + targetText + " cancelled"
                                                     : "backup of " + sourceText + " to " +
                                                           targetText + " failed: " + error);
        }
        from.Execute("COMMIT");
        if (error = to.Close(); !error.empty()) {
            return failAndClean("cannot write " + targetText + ": " + error);
        }
    }
    if (std::string error = SealAndCheck(temporary); !error.empty()) {
        return failAndClean("backup to " + targetText + " not kept: " + error);
    }
    if (std::string error = Sync(temporary, O_RDONLY); !error.empty()) {
        return failAndClean("cannot sync " + targetText + ": " + error);
    }
    result.bytes = static_cast<std::int64_t>(fs::file_size(temporary, ec));
    fs::rename(temporary, target, ec);
    if (ec) {
        return failAndClean("cannot write " + targetText + ": " + ec.message());
    }
    // The rename itself survives a power cut only once the folder is synced.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    Sync(folder, O_RDONLY | O_DIRECTORY);
    result.ok = true;
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return result;
}

std::optional<std::string> SqlitePathOfUrl(const std::string& databaseUrl) {
    constexpr std::string_view Scheme = "sqlite:";
    if (databaseUrl.compare(0, Scheme.size(), Scheme) != 0 || databaseUrl.size() == Scheme.size()) {
        return std::nullopt;
    }
    return databaseUrl.substr(Scheme.size());
}

}  // namespace tessellon
