#include "services/backend/export/postgres_export_files.h"

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tessellon {
namespace {

// The same lock the storage takes around its schema: instances starting at once would
// otherwise collide on CREATE TABLE IF NOT EXISTS.
constexpr std::string_view SchemaLock = "SELECT pg_advisory_lock(74201520)";
constexpr std::string_view SchemaUnlock = "SELECT pg_advisory_unlock(74201520)";
constexpr std::string_view Schema =
    "CREATE TABLE IF NOT EXISTS export_files ("
    "export_id BIGINT NOT NULL, room TEXT NOT NULL, name TEXT NOT NULL, bytes BYTEA NOT NULL, "
    "created_at DOUBLE PRECISION NOT NULL, PRIMARY KEY (export_id, name))";

// Bytes travel as hex text: statement values are text, and a binary file may hold zeros.
constexpr SqlStatement InsertFileSql{
    "insert_export_file",
    "INSERT INTO export_files (export_id, room, name, bytes, created_at) "
    "VALUES ($1, $2, $3, decode($4, 'hex'), $5)"};
constexpr SqlStatement DropOlderSql{"drop_older_export_files",
                                    "DELETE FROM export_files WHERE room = $1 AND export_id < $2"};
constexpr SqlStatement HasFilesSql{
    "has_export_files", "SELECT 1 FROM export_files WHERE export_id = $1 AND room = $2 LIMIT 1"};
constexpr SqlStatement ReadFileSql{
    "read_export_file",
    "SELECT encode(bytes, 'hex') FROM export_files WHERE export_id = $1 AND room = $2 AND "
    "name = $3"};

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return std::move(bytes).str();
}

std::string Hex(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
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

}  // namespace

PostgresExportFiles::PostgresExportFiles(Connect connect, std::filesystem::path scratchFolder)
    : _connect(std::move(connect)), _scratch(std::move(scratchFolder)) {
    _connection = _connect();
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
    struct File {
        std::string name, hex;
    };
    std::vector<File> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files.push_back({entry.path().filename().string(), Hex(ReadWholeFile(entry.path()))});
        }
    }
    if (files.empty()) {
        throw std::runtime_error("the export wrote no files");
    }
    const double now = NowSeconds();
    WithConnection([&](SqlConnection& db) {
        db.Execute("BEGIN");
        try {
            const std::array<SqlParam, 2> older{roomCode, jobId};
            db.Run(DropOlderSql, older);
            for (const File& file : files) {
                const std::array<SqlParam, 5> row{jobId, roomCode, file.name, file.hex, now};
                db.Run(InsertFileSql, row);
            }
            db.Execute("COMMIT");
        } catch (const StorageError&) {
            try {
                db.Execute("ROLLBACK");
            } catch (const StorageError&) {
            }
            throw;
        }
        return 0;
    });
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

bool PostgresExportFiles::Has(const std::string& roomCode, std::int64_t jobId) {
    return WithConnection([&](SqlConnection& db) {
        const std::array<SqlParam, 2> params{jobId, roomCode};
        return db.Run(HasFilesSql, params, [](const SqlRow&) {}) > 0;
    });
}

std::optional<StoredExportFile> PostgresExportFiles::Read(const std::string& roomCode,
                                                          std::int64_t jobId,
                                                          const std::string& fileName) {
    return WithConnection([&](SqlConnection& db) -> std::optional<StoredExportFile> {
        std::optional<StoredExportFile> file;
        const std::array<SqlParam, 3> params{jobId, roomCode, fileName};
        db.Run(ReadFileSql, params, [&](const SqlRow& row) {
            file = StoredExportFile{{}, Unhex(row.Text(0))};
        });
        return file;
    });
}

}  // namespace tessellon
