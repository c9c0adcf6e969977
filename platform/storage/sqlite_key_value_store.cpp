/*
 * Keeps the settings in one SQLite table, with a copy of them in memory. Open connects and loads
 * the rows into _cache; from then on reads use the cache, and setters change it and note the key
 * in _changedKeys. Save writes the noted keys in one transaction, taking each value from the cache
 * as it stands at that moment, and forgets them once the commit has succeeded.
 * OpenUserKeyValueStore picks the file and falls back to a store in memory when it cannot be
 * opened.
 */
#include "platform/storage/sqlite_key_value_store.h"

#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/engine/log.h"
#include "platform/storage/data_directory.h"

namespace tessellon {

namespace {

// The type of a row's value, stored next to it so that a value reads back as the type it was
// written with.
enum Kind : int { IntKind = 1, FloatKind = 2, TextKind = 3 };

constexpr const char* UserStoreFileName = "settings.sqlite";
constexpr int BusyTimeoutMs = 5000;
// The value column has no declared type, so SQLite keeps each value as it was bound.
constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS entries ("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";

// Without a connection there is no message to ask for, so the text comes from the code alone.
std::string Describe(sqlite3* db, int code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return message != nullptr ? message : sqlite3_errstr(code);
}

// Connect turns on extended result codes, which carry the primary code in their low byte:
// SQLITE_CORRUPT_VTAB is 267, and 267 & 0xFF is 11, SQLITE_CORRUPT.
bool IsUnreadableFile(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

}  // namespace

SqliteKeyValueStore::SqliteKeyValueStore(std::filesystem::path file) : _file(std::move(file)) {}

SqliteKeyValueStore::~SqliteKeyValueStore() {
    // Changes not yet saved get a last try while the connection is still open. After a failed Open
    // nothing is pending, so no write is tried on a half-made connection.
    if (_db != nullptr && (_deleteAllPending || !_changedKeys.empty())) {
        Save();
    }
    Close();
}

SqliteKeyValueStore::OpenResult SqliteKeyValueStore::Open(const std::filesystem::path& file) {
    if (file.empty()) {
        return {nullptr, "no file was given for the key-value store"};
    }
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            return {nullptr,
                    "cannot make the folder " + file.parent_path().string() + ": " + ec.message()};
        }
    }
    std::unique_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(file));
    int code = SQLITE_OK;
    // The error text says whether a step failed; code says why, and decides below whether the file
    // is replaced or left as it is. A busy or forbidden file, for example, is not moved.
    std::string error = store->Connect(code);
    if (error.empty()) {
        error = store->Load(code);
    }
    if (!error.empty() && IsUnreadableFile(code)) {
        // The connection has to be released before the file is renamed, and Connect would
        // otherwise overwrite the open handles.
        store->Close();
        std::filesystem::path aside = file;
        // += adds to the name without a separator: settings.sqlite becomes
        // settings.sqlite.unreadable.
        aside += ".unreadable";
        std::error_code ec;
        std::filesystem::rename(file, aside, ec);
        if (ec) {
            return {nullptr, error + "; moving it aside failed: " + ec.message()};
        }
        // These belong to the database just moved away and must not be paired with the new one at
        // the same path. A missing one is no error, and the result is not looked at.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::filesystem::path companion = file;
            companion += suffix;
            std::filesystem::remove(companion, ec);
        }
        Log::Warning("The key-value store " + file.string() + " could not be read (" + error +
                     "); it was moved to " + aside.string() + " and a new store was made");
        // The second try is the last; whatever fails now is returned to the caller.
        error = store->Connect(code);
        if (error.empty()) {
            error = store->Load(code);
        }
    }
    if (!error.empty()) {
        return {nullptr, error};
    }
    return {std::move(store), {}};
}

// Opens the file, prepares the table and then the two statements that WriteChanges reuses. Gives
// an empty text on success; on failure the handles made so far stay in the members for Close to
// release.
std::string SqliteKeyValueStore::Connect(int& code) {
    // No URI names: the path is used as a file name, whatever it looks like.
    code =
        sqlite3_open_v2(_file.c_str(), &_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands out a connection even when opening fails, so _db can still supply the
    // message.
    if (code != SQLITE_OK) {
        return "cannot open " + _file.string() + ": " + Describe(_db, code);
    }
    sqlite3_extended_result_codes(_db, 1);
    // Set before the first statement, since switching to WAL can already meet a lock held by
    // another connection.
    sqlite3_busy_timeout(_db, BusyTimeoutMs);
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        // A commit is synced to disk before it returns: what Save promises.
        "PRAGMA synchronous=FULL",
        CreateTable,
    };
    // A file that is not a database usually shows itself here and not in sqlite3_open_v2, which
    // does not read the contents yet. The table must exist before the statements below can be
    // prepared.
    for (const char* sql : setup) {
        code = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            return _file.string() + ": " + Describe(_db, code);
        }
    }
    const char* upsert =
        "INSERT INTO entries (key, kind, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
    code = sqlite3_prepare_v3(_db, upsert, -1, SQLITE_PREPARE_PERSISTENT, &_upsert, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_prepare_v3(_db, "DELETE FROM entries WHERE key = ?1", -1,
                                  SQLITE_PREPARE_PERSISTENT, &_delete, nullptr);
    }
    if (code != SQLITE_OK) {
        return _file.string() + ": " + Describe(_db, code);
    }
    return {};
}

// Fills the cache from the table. A row whose kind, storage type or range does not fit is counted
// and passed over, while a failing read ends the whole load.
std::string SqliteKeyValueStore::Load(int& code) {
    sqlite3_stmt* select = nullptr;
    code = sqlite3_prepare_v2(_db, "SELECT key, kind, value FROM entries", -1, &select, nullptr);
    if (code != SQLITE_OK) {
        return _file.string() + ": " + Describe(_db, code);
    }
    int skipped = 0;
    while ((code = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        // The length comes from SQLite, so a key with a zero byte inside is kept whole.
        // sqlite3_column_bytes is asked after sqlite3_column_text, so it counts the bytes of the
        // text form.
        const std::string key(keyText != nullptr ? keyText : "",
                              static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        const int kind = sqlite3_column_int(select, 1);
        const int storage = sqlite3_column_type(select, 2);
        if (kind == IntKind && storage == SQLITE_INTEGER) {
            const sqlite3_int64 value = sqlite3_column_int64(select, 2);
            // An integer outside int, such as 2147483648, is skipped and not cut down.
            if (value >= std::numeric_limits<int>::min() &&
                value <= std::numeric_limits<int>::max()) {
                _cache.Set(key, static_cast<int>(value));
                continue;
            }
        } else if (kind == FloatKind && storage == SQLITE_FLOAT) {
            const double value = sqlite3_column_double(select, 2);
            // Infinities pass because float has them too. A finite number beyond FLT_MAX, such as
            // 1e39, does not fit a float and is skipped.
            if (!std::isfinite(value) || std::fabs(value) <= FLT_MAX) {
                _cache.Set(key, static_cast<float>(value));
                continue;
            }
        } else if (kind == FloatKind && storage == SQLITE_NULL) {
            // SQLite keeps NaN as NULL.
            _cache.Set(key, std::numeric_limits<float>::quiet_NaN());
            continue;
        } else if (kind == TextKind && storage == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
            _cache.Set(key, std::string(text != nullptr ? text : "",
                                        static_cast<std::size_t>(sqlite3_column_bytes(select, 2))));
            continue;
        }
        // Reached by rows that no branch accepted. They stay in the table until their key is set
        // or deleted, or DeleteAll is saved.
        ++skipped;
    }
    sqlite3_finalize(select);
    if (code != SQLITE_DONE) {
        // Damage may show up after some rows were read; emptying the cache keeps those from mixing
        // with the new store when Open tries again.
        _cache.DeleteAll();
        return _file.string() + ": " + Describe(_db, code);
    }
    // The loop ends with SQLITE_DONE, which is not zero, so code is set back to mean success.
    code = SQLITE_OK;
    if (skipped > 0) {
        Log::Warning(std::to_string(skipped) + " entries of the key-value store " + _file.string() +
                     " are not in a form it writes and read as missing");
    }
    return {};
}

// Finalizes the statements before the connection, which sqlite3_close_v2 would otherwise keep
// alive until they are gone. Nulling the members lets Open close and connect again, and makes a
// second call harmless.
void SqliteKeyValueStore::Close() {
    sqlite3_finalize(_upsert);
    sqlite3_finalize(_delete);
    _upsert = nullptr;
    _delete = nullptr;
    if (_db != nullptr) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

int SqliteKeyValueStore::GetInt(std::string_view key, int defaultValue) const {
    return _cache.GetInt(key, defaultValue);
}

float SqliteKeyValueStore::GetFloat(std::string_view key, float defaultValue) const {
    return _cache.GetFloat(key, defaultValue);
}

std::string SqliteKeyValueStore::GetString(std::string_view key,
                                           std::string_view defaultValue) const {
    return _cache.GetString(key, defaultValue);
}

bool SqliteKeyValueStore::HasKey(std::string_view key) const {
    return _cache.HasKey(key);
}

// Notes the key and not the value, so ten changes between two saves cost one row write.
void SqliteKeyValueStore::SetInt(std::string_view key, int value) {
    _cache.SetInt(key, value);
    Changed(key);
}

void SqliteKeyValueStore::SetFloat(std::string_view key, float value) {
    _cache.SetFloat(key, value);
    Changed(key);
}

void SqliteKeyValueStore::SetString(std::string_view key, std::string_view value) {
    _cache.SetString(key, value);
    Changed(key);
}

void SqliteKeyValueStore::DeleteKey(std::string_view key) {
    _cache.DeleteKey(key);
    // Noted even when the cache lacks the key: the table may hold a row that Load skipped, and the
    // next Save removes it.
    Changed(key);
}

void SqliteKeyValueStore::DeleteAll() {
    _cache.DeleteAll();
    // Earlier changes no longer matter once all rows go. Keys set after this are noted anew and
    // written after the rows are deleted.
    _changedKeys.clear();
    _deleteAllPending = true;
}

// Looks first, so a key is copied just the first time it changes after a save.
void SqliteKeyValueStore::Changed(std::string_view key) {
    if (_changedKeys.find(key) == _changedKeys.end()) {
        _changedKeys.emplace(key);
    }
}

bool SqliteKeyValueStore::Save() {
    if (!_deleteAllPending && _changedKeys.empty()) {
        return true;
    }
    if (!WriteChanges()) {
        return false;
    }
    // Cleared after the commit, because WriteChanges reads both and a failed save needs them
    // again.
    _changedKeys.clear();
    _deleteAllPending = false;
    return true;
}

// Writes the pending changes as one transaction, so the file gets all of them or none. After the
// first failure ok stays false, the remaining steps are passed over and the transaction is rolled
// back.
bool SqliteKeyValueStore::WriteChanges() {
    std::string failure;
    auto run = [&](sqlite3_stmt* statement) {
        const int code = sqlite3_step(statement);
        // The reset makes the statement usable for the next key. Clearing the bindings drops the
        // pointers to key and text, which SQLite was told not to copy.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (code != SQLITE_DONE) {
            failure = Describe(_db, code);
            return false;
        }
        return true;
    };
    auto exec = [&](const char* sql) {
        const int code = sqlite3_exec(_db, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            failure = Describe(_db, code);
            return false;
        }
        return true;
    };

    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through the changes.
    bool ok = exec("BEGIN IMMEDIATE");
    if (ok && _deleteAllPending) {
        ok = exec("DELETE FROM entries");
    }
    for (auto it = _changedKeys.begin(); ok && it != _changedKeys.end(); ++it) {
        const std::string& key = *it;
        const MemoryKeyValueStore::Value* value = _cache.Find(key);
        // The cache decides: a key set and then deleted is absent and gets the delete, one deleted
        // and then set gets the upsert.
        sqlite3_stmt* statement = value != nullptr ? _upsert : _delete;
        // SQLITE_STATIC needs the bytes to stay put until run has finished; neither the noted keys
        // nor the cache change during the loop.
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value != nullptr) {
            if (const int* number = std::get_if<int>(value)) {
                sqlite3_bind_int(statement, 2, IntKind);
                sqlite3_bind_int64(statement, 3, *number);
            } else if (const float* real = std::get_if<float>(value)) {
                sqlite3_bind_int(statement, 2, FloatKind);
                // Each finite float fits a double exactly, so Load's cast back gives the same
                // value.
                sqlite3_bind_double(statement, 3, *real);
            } else {
                const std::string& text = std::get<std::string>(*value);
                sqlite3_bind_int(statement, 2, TextKind);
                sqlite3_bind_text(statement, 3, text.data(), static_cast<int>(text.size()),
                                  SQLITE_STATIC);
            }
        }
        ok = run(statement);
    }
    if (ok) {
        ok = exec("COMMIT");
    }
    if (!ok) {
        Log::Error("Could not save the key-value store " + _file.string() + ": " + failure);
        // Autocommit is on when no transaction is open, as when BEGIN failed or SQLite already
        // rolled back by itself; a ROLLBACK would then be an error.
        if (!sqlite3_get_autocommit(_db)) {
            sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    return ok;
}

// A given path wins over the data directory; an empty result means that neither is known.
std::filesystem::path UserKeyValueStorePath(const std::filesystem::path& overridePath) {
    if (!overridePath.empty()) {
        return overridePath;
    }
    if (auto directory = UserDataDirectory()) {
        return *directory / UserStoreFileName;
    }
    return {};
}

// Gives a usable store in each case: without a path or a working database the caller gets one in
// memory, whose contents end with the program.
std::unique_ptr<KeyValueStore> OpenUserKeyValueStore(const std::filesystem::path& overridePath) {
    const std::filesystem::path file = UserKeyValueStorePath(overridePath);
    if (file.empty()) {
        Log::Error(
            "No data directory is known (HOME is not set); settings are kept in memory "
            "only");
        return std::make_unique<MemoryKeyValueStore>();
    }
    auto opened = SqliteKeyValueStore::Open(file);
    if (opened.store == nullptr) {
        Log::Error("Could not open the settings store: " + opened.error +
                   "; settings are kept in memory only");
        return std::make_unique<MemoryKeyValueStore>();
    }
    // The move is needed because opened.store is a member, which a return statement does not move
    // by itself.
    return std::move(opened.store);
}

}  // namespace tessellon
