/*
 * Keeps export files as rows of a PostgreSQL table, each file cut into numbered parts, and serves
 * them from copies in a local cache folder. An export is first written into the folder named by
 * WorkDirectory; Keep then stores its files in one transaction and removes the folder. Read
 * answers from the cache and fetches a missing file from the table, and LocalDirectory does this
 * for a whole export. Database work shares one connection behind a mutex, opened anew after a
 * StorageError.
 */
#include "services/backend/export/postgres_export_files.h"

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace tessellon {
namespace {

// The same lock the storage takes around its schema: instances starting at once would
// otherwise collide on CREATE TABLE IF NOT EXISTS.
constexpr std::string_view SchemaLock = "SELECT pg_advisory_lock(74201520)";
constexpr std::string_view SchemaUnlock = "SELECT pg_advisory_unlock(74201520)";
// The key leaves out the room, so an export id must be unique across rooms. The reading statements
// still ask for the room, so an id paired with another room finds nothing.
constexpr std::string_view Schema =
    "CREATE TABLE IF NOT EXISTS export_files ("
    "export_id BIGINT NOT NULL, room TEXT NOT NULL, name TEXT NOT NULL, part INTEGER NOT NULL, "
    "bytes BYTEA NOT NULL, created_at DOUBLE PRECISION NOT NULL, "
    "PRIMARY KEY (export_id, name, part))";

// A row's share of a file: a value stays far below the database's limit of a gigabyte, and
// reading one back holds little memory.
constexpr std::size_t PartBytes = std::size_t{1} << 20;

// Bytes travel as hex text: statement values are text, and a binary file may hold zeros.
constexpr SqlStatement InsertFileSql{
    "insert_export_file",
    "INSERT INTO export_files (export_id, room, name, part, bytes, created_at) "
    "VALUES ($1, $2, $3, $4, decode($5, 'hex'), $6)"};
constexpr SqlStatement DropOlderSql{"drop_older_export_files",
                                    "DELETE FROM export_files WHERE room = $1 AND export_id < $2"};
constexpr SqlStatement HasFilesSql{
    "has_export_files", "SELECT 1 FROM export_files WHERE export_id = $1 AND room = $2 LIMIT 1"};
// A file has one row for each part, so DISTINCT is needed to list its name once.
constexpr SqlStatement FileNamesSql{
    "export_file_names",
    "SELECT DISTINCT name FROM export_files WHERE export_id = $1 AND room = $2 ORDER BY name"};
constexpr SqlStatement ReadPartSql{
    "read_export_file_part",
    "SELECT encode(bytes, 'hex') FROM export_files WHERE export_id = $1 AND room = $2 AND "
    "name = $3 AND part = $4"};

std::string Hex(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A plain char may be signed, and a byte such as 0xAF would then give a negative index; as
        // unsigned it gives 10 and 15, "af".
        const auto byte = static_cast<unsigned char>(bytes[i]);
        hex[2 * i] = Digits[byte >> 4];
        hex[2 * i + 1] = Digits[byte & 15];
    }
    return hex;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses Hex: "2f" gives 2 * 16 + 15 = 47. Bad text throws StorageError, so inside
// WithConnection it also costs the connection.
std::string Unhex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        throw StorageError("export file: odd hex text from the database");
    }
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw StorageError("export file: bad hex text from the database");
        }
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Runs work in a transaction opened by `begin`: committed when the work returns, rolled back
// when it throws, and the work's error is the one that goes on (not a failed rollback's).
template <typename Work>
void InTransaction(SqlConnection& db, std::string_view begin, Work&& work) {
    // Outside the try block, since a failed BEGIN leaves nothing to roll back. A failed COMMIT, by
    // contrast, does go through the handler.
    db.Execute(begin);
    try {
        work();
        db.Execute("COMMIT");
    } catch (...) {
        try {
            db.Execute("ROLLBACK");
        } catch (const StorageError&) {
        }
        throw;
    }
}

}  // namespace

PostgresExportFiles::PostgresExportFiles(Connect connect, std::filesystem::path scratchFolder,
                                         std::filesystem::path cacheFolder)
    : _connect(std::move(connect)),
      _scratch(std::move(scratchFolder)),
      _cache(std::move(cacheFolder)) {
    // Connecting here lets an unreachable database fail the construction and not the first export.
    _connection = _connect();
    // The advisory lock belongs to the session, not to a transaction, so a failed CREATE TABLE
    // does not free it. It has to be released on this same connection on both paths.
    _connection->Execute(SchemaLock);
    try {
        _connection->Execute(Schema);
    } catch (...) {
        _connection->Execute(SchemaUnlock);
        throw;
    }
    _connection->Execute(SchemaUnlock);
}

template <typename Work>
auto PostgresExportFiles::WithConnection(Work&& work) {
    // Held for the whole of the work, so statements of another thread cannot slip into an open
    // transaction. A long Keep therefore makes other database calls wait.
    std::lock_guard lock(_mutex);
    if (!_connection) {
        _connection = _connect();
    }
    try {
        return work(*_connection);
    } catch (const StorageError&) {
        _connection.reset();  // perhaps broken; the next call connects anew
        throw;
    }
}

// Returns the path without creating the folder. Keep builds the same path from the same arguments,
// so the two must agree.
std::filesystem::path PostgresExportFiles::WorkDirectory(const std::string& roomCode,
                                                         std::int64_t jobId) {
    std::filesystem::path directory = _scratch / roomCode / std::to_string(jobId);
    // Left over from a run that stopped in the middle: the job starts from nothing.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return directory;
}

void PostgresExportFiles::Keep(const std::string& roomCode, std::int64_t jobId) {
    const std::filesystem::path directory = _scratch / roomCode / std::to_string(jobId);
    std::vector<std::filesystem::path> files;
    // Takes just the files directly in the folder, not those in subfolders. A folder that does not
    // exist makes the iterator throw before the database is touched.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    if (files.empty()) {
        throw std::runtime_error("the export wrote no files");
    }
    const double now = NowSeconds();
    WithConnection([&](SqlConnection& db) {
        // Deleting the older exports and adding this one commit together, so readers see either
        // the old rows or the complete new ones, and a failure keeps the old.
        InTransaction(db, "BEGIN", [&] {
            const std::array<SqlParam, 2> older{roomCode, jobId};
            db.Run(DropOlderSql, older);
            std::string part(PartBytes, '\0');
            for (const std::filesystem::path& file : files) {
                const std::string name = file.filename().string();
                std::ifstream in(file, std::ios::binary);
                std::int64_t index = 0;
                // A file of 2.5 MiB gives parts 0, 1 and 2, the last read falling short and ending
                // the loop. Reading before testing gives an empty file one empty row, so its name
                // is still listed. A file of exactly 1 MiB gets an empty part 1, which adds
                // nothing when read back.
                do {
                    in.read(part.data(), static_cast<std::streamsize>(part.size()));
                    const std::string hex =
                        Hex(std::string_view(part.data(), static_cast<std::size_t>(in.gcount())));
                    const std::array<SqlParam, 6> row{jobId, roomCode, name, index++, hex, now};
                    db.Run(InsertFileSql, row);
                } while (in);
                // Reaching the end sets the eof and fail bits but not bad, so this catches a read
                // error alone; the throw undoes the rows already inserted.
                if (in.bad()) {
                    throw std::runtime_error("cannot read " + file.string());
                }
            }
        });
        return 0;
    });
    // Reached only after the commit. If storing fails, the folder stays until WorkDirectory clears
    // it for the same job, and a failed removal here does not fail the export.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

bool PostgresExportFiles::Has(const std::string& roomCode, std::int64_t jobId) {
    return WithConnection([&](SqlConnection& db) {
        const std::array<SqlParam, 2> params{jobId, roomCode};
        return db.Run(HasFilesSql, params, [](const SqlRow&) {}) > 0;
    });
}

std::filesystem::path PostgresExportFiles::LocalDirectory(const std::string& roomCode,
                                                          std::int64_t jobId) {
    std::vector<std::string> names;
    // The names are collected first because Read may go through WithConnection itself, which must
    // not happen while this call holds the mutex.
    WithConnection([&](SqlConnection& db) {
        const std::array<SqlParam, 2> params{jobId, roomCode};
        db.Run(FileNamesSql, params, [&](const SqlRow& row) { names.emplace_back(row.Text(0)); });
        return 0;
    });
    if (names.empty()) {
        return {};
    }
    for (const std::string& name : names) {
        if (!Read(roomCode, jobId, name)) {
            return {};  // dropped by a newer export meanwhile
        }
    }
    return _cache / roomCode / std::to_string(jobId);
}

std::optional<StoredExportFile> PostgresExportFiles::Read(const std::string& roomCode,
                                                          std::int64_t jobId,
                                                          const std::string& fileName) {
    // The name becomes the last piece of a cache path, where "../7/a.ldr" would lead into another
    // job's folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." ||
        fileName == "..") {
        return std::nullopt;
    }
    const std::filesystem::path room = _cache / roomCode;
    const std::filesystem::path file = room / std::to_string(jobId) / fileName;
    std::error_code error;
    // A file under its final name is whole, as FetchIntoCache renames it only when complete. It is
    // served without asking the database, even if its rows have been dropped since.
    if (!std::filesystem::is_regular_file(file, error)) {
        // Only the room's latest export is ever asked for: the older ones' copies can go.
        for (const auto& entry : std::filesystem::directory_iterator(room, error)) {
            const std::string name = entry.path().filename().string();
            // At most 18 digits always fit a 64-bit integer, so stoll cannot overflow. Comparing
            // as numbers matters: for job 12, folders "9" and "11" go while "12" and "15" stay.
            if (!name.empty() && name.size() < 19 &&
                name.find_first_not_of("0123456789") == std::string::npos &&
                std::stoll(name) < jobId) {
                std::filesystem::remove_all(entry.path(), error);
            }
        }
        if (!FetchIntoCache(roomCode, jobId, fileName, file)) {
            return std::nullopt;
        }
    }
    return StoredExportFile{file, {}};
}

bool PostgresExportFiles::FetchIntoCache(const std::string& roomCode, std::int64_t jobId,
                                         const std::string& fileName,
                                         const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    // Each request its own partial file, renamed into place once whole: two requests for
    // the same file at once both end with the complete file.
    static std::atomic<std::uint64_t> fetches{0};
    const std::filesystem::path partial =
        file.string() + ".part" + std::to_string(fetches.fetch_add(1));
    bool found = false;
    try {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        // One snapshot for all parts: a newer export that drops this one meanwhile cannot
        // leave a file cut short.
        WithConnection([&](SqlConnection& db) {
            InTransaction(db, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
                // Keep numbers parts from 0 without gaps, so the first missing index marks the
                // end: three parts take four queries. An empty part still counts as found, which
                // lets an empty file through.
                for (std::int64_t index = 0;; ++index) {
                    bool more = false;
                    const std::array<SqlParam, 4> params{jobId, roomCode, fileName, index};
                    db.Run(ReadPartSql, params, [&](const SqlRow& row) {
                        const std::string bytes = Unhex(row.Text(0));
                        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                        more = true;
                    });
                    if (!more) {
                        break;
                    }
                    found = true;
                }
            });
            return 0;
        });
        // Closed and checked before the rename, so that a failed write or flush never reaches the
        // final name.
        out.close();
        if (!out) {
            throw std::runtime_error("cannot write " + partial.string());
        }
        if (found) {
            std::filesystem::rename(partial, file);
        }
    } catch (...) {
        // The stream was destroyed, and so closed, on leaving the try block, before the partial
        // file is removed.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
    std::error_code ignored;
    // After a rename there is nothing left to remove; when no part was found, this deletes the
    // empty partial file.
    std::filesystem::remove(partial, ignored);
    return found;
}

}  // namespace tessellon
