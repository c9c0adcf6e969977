#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/storage/key_value_store.h"
#include "platform/storage/memory_key_value_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tessellon {

// The key-value store in an SQLite file (WAL journal, full sync on commit).
//
// Every entry is read into memory when the store opens, so reads are map look-ups. Changes are
// kept in memory and written in one transaction by Save, whose commit is synced to disk before
// it returns; the destructor saves what is left. A file that is not a readable database (a
// torn copy, a stray file) is moved aside to "<name>.unreadable" with a warning and a fresh
// store is made in its place; a row this store did not write the way it writes rows (unknown
// type, wrong storage class, integer beyond 32 bits) reads as missing.
//
// Main thread only. Two stores (or two processes) may use one file; each sees the other's
// changes only when it is opened again.
class SqliteKeyValueStore final : public KeyValueStore {
public:
    struct OpenResult {
        std::unique_ptr<SqliteKeyValueStore> store;  // null on failure
        std::string error;                           // why, when store is null
    };

    // Opens the store at file, making the file and its folders when missing.
    static OpenResult Open(const std::filesystem::path& file);

    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0) const override;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const override;
    void SetInt(std::string_view key, int value) override;
    void SetFloat(std::string_view key, float value) override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    bool Save() override;

    const std::filesystem::path& File() const { return _file; }

private:
    explicit SqliteKeyValueStore(std::filesystem::path file);
    // Each returns why the database cannot be used (empty when it can) and the SQLite code.
    std::string Connect(int& code);
    std::string Load(int& code);
    void Close();
    bool WriteChanges();
    void Changed(std::string_view key);

    std::filesystem::path _file;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _delete = nullptr;
    MemoryKeyValueStore _cache;
    std::set<std::string, std::less<>> _changedKeys;
    bool _deleteAllPending = false;
};

// The file of the player's store: `overridePath` when it is not empty, else "settings.sqlite"
// in the user's data directory. Empty when there is no override and no data directory.
std::filesystem::path UserKeyValueStorePath(const std::filesystem::path& overridePath = {});

// The player's store (see UserKeyValueStorePath). When the file cannot be opened the error is
// logged and a store in memory is returned, so the game runs on with its defaults.
std::unique_ptr<KeyValueStore> OpenUserKeyValueStore(
    const std::filesystem::path& overridePath = {});

}  // namespace tessellon
