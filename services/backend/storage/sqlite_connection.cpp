#include "services/backend/storage/sqlite_connection.h"

#include <sqlite3.h>

#include <cctype>
#include <string>
#include <unordered_map>

namespace tessellon {
namespace {

// SQLite numbers "?N" parameters by N, whatever order they appear in; "$N" would be numbered
// by first appearance, so the shared statement texts are rewritten once when prepared.
std::string ToSqlitePlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] == '$' && i + 1 < sql.size() &&
            std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            out += '?';
        } else {
            out += sql[i];
        }
    }
    return out;
}

class SqliteRow final : public SqlRow {
public:
    explicit SqliteRow(sqlite3_stmt* statement) : _statement(statement) {}
    bool IsNull(int column) const override {
        return sqlite3_column_type(_statement, column) == SQLITE_NULL;
    }
    std::string_view Text(int column) const override {
        const auto* text = sqlite3_column_text(_statement, column);
        if (text == nullptr) {
            return {};
        }
        return {reinterpret_cast<const char*>(text),
                static_cast<std::size_t>(sqlite3_column_bytes(_statement, column))};
    }
    std::int64_t Int(int column) const override { return sqlite3_column_int64(_statement, column); }
    double Double(int column) const override { return sqlite3_column_double(_statement, column); }

private:
    sqlite3_stmt* _statement;
};

class SqliteConnection final : public SqlConnection {
public:
    SqliteConnection(const std::string& path, bool readOnly) {
        const int flags =
            (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
            SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
            std::string message = _db ? sqlite3_errmsg(_db) : "out of memory";
            sqlite3_close(_db);
            _db = nullptr;
            throw StorageError("cannot open SQLite database " + path + ": " + message);
        }
        sqlite3_busy_timeout(_db, 10000);
        if (!readOnly) {
            Execute("PRAGMA journal_mode=WAL");
            // A backup's snapshot holds the checkpoint back, so the WAL grows by what is
            // written meanwhile (hundreds of MB for a 1 GB copy under load); once it starts over
            // it is cut back to this.
            Execute("PRAGMA journal_size_limit=67108864");
        }
        // FULL: a WAL commit is synced before it returns, which is what "done" promises.
        Execute("PRAGMA synchronous=FULL");
        Execute("PRAGMA foreign_keys=ON");
        // Room downloads read whole rooms: keep pages cached and mapped rather than copied.
        // Not the writer: a mapped file that grows is unmapped and mapped again on each
        // commit, and the TLB flush of every unmap stalls all the threads.
        Execute("PRAGMA cache_size=-32768");
        if (readOnly) {
            Execute("PRAGMA mmap_size=268435456");
        }
    }

    ~SqliteConnection() override {
        for (auto& [name, statement] : _statements) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(_db);
    }

    void Execute(std::string_view sql) override {
        char* error = nullptr;
        std::string text(sql);
        if (sqlite3_exec(_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StorageError("SQLite: " + message);
        }
    }

    std::int64_t Run(const SqlStatement& statement, std::span<const SqlParam> params,
                     const SqlRowCallback& onRow) override {
        sqlite3_stmt* prepared = Prepared(statement);
        sqlite3_reset(prepared);
        sqlite3_clear_bindings(prepared);
        for (std::size_t i = 0; i < params.size(); ++i) {
            Bind(prepared, static_cast<int>(i + 1), params[i]);
        }
        std::int64_t rows = 0;
        SqliteRow row(prepared);
        for (;;) {
            const int rc = sqlite3_step(prepared);
            if (rc == SQLITE_ROW) {
                ++rows;
                if (onRow) {
                    onRow(row);
                }
                continue;
            }
            if (rc == SQLITE_DONE) {
                break;
            }
            std::string message = sqlite3_errmsg(_db);
            sqlite3_reset(prepared);
            throw StorageError("SQLite " + std::string(statement.name) + ": " + message);
        }
        const bool isQuery = sqlite3_column_count(prepared) > 0;
        sqlite3_reset(prepared);
        return isQuery ? rows : sqlite3_changes64(_db);
    }

private:
    sqlite3_stmt* Prepared(const SqlStatement& statement) {
        auto found = _statements.find(statement.name);
        if (found != _statements.end()) {
            return found->second;
        }
        const std::string sql = ToSqlitePlaceholders(statement.sql);
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v3(_db, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
            throw StorageError("SQLite cannot prepare " + std::string(statement.name) + ": " +
                               sqlite3_errmsg(_db));
        }
        _statements.emplace(statement.name, prepared);
        return prepared;
    }

    static void Bind(sqlite3_stmt* statement, int index, const SqlParam& param) {
        if (const auto* i = std::get_if<std::int64_t>(&param)) {
            sqlite3_bind_int64(statement, index, *i);
        } else if (const auto* d = std::get_if<double>(&param)) {
            sqlite3_bind_double(statement, index, *d);
        } else if (const auto* s = std::get_if<std::string_view>(&param)) {
            sqlite3_bind_text(statement, index, s->data() ? s->data() : "",
                              static_cast<int>(s->size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(statement, index);
        }
    }

    sqlite3* _db = nullptr;
    std::unordered_map<std::string_view, sqlite3_stmt*> _statements;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqliteConnection(const std::string& path, bool readOnly) {
    return std::make_unique<SqliteConnection>(path, readOnly);
}

}  // namespace tessellon
