#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "services/backend/storage/backend_storage.h"
#include "services/backend/storage/sql_connection.h"

namespace tessellon {

enum class SqlDialect { Sqlite, Postgres };

// BackendStorage on any SQL database reached through SqlConnection. The rules (lock, brick
// order, export cool-down) live here once; the two databases differ only in column types and
// in how a transaction is opened.
//
// A writer connection serves each Apply() (on PostgreSQL a few may run at once, each on a
// connection of its own, opened when first needed); readers borrow connections from a pool
// that grows to the number of threads reading at once.
class SqlStorage final : public BackendStorage {
public:
    using ConnectionFactory = std::function<std::unique_ptr<SqlConnection>(bool readOnly)>;

    // Connects the writer and creates the schema if it is missing. At most maxReaders reader
    // connections are open at once; further readers wait for one. Throws StorageError.
    SqlStorage(SqlDialect dialect, ConnectionFactory connect, int maxReaders = 32);
    ~SqlStorage() override;

    std::vector<ChangeResult> Apply(std::span<const StorageChange> changes) override;
    int ConcurrentWriters() const override { return _maxWriters; }
    std::optional<RoomRecord> FindRoom(std::string_view code) override;
    std::int64_t CountBricks(std::string_view code) override;
    void ForEachBrick(std::string_view code,
                      const std::function<void(const BrickValues&)>& visit) override;
    void ForEachBrickRecord(std::string_view code,
                            const std::function<void(std::string_view)>& visit) override;
    std::optional<ExportRecord> LatestExport(std::string_view code) override;
    void FinishExport(std::int64_t id, bool succeeded) override;
    std::optional<std::string> FindNickname(std::string_view userId) override;
    std::vector<PresenceRecord> PresenceInRoom(std::string_view code) override;
    std::vector<ExceptionRecord> RecentExceptions(int limit) override;
    ReportTotals StoredReportTotals() override;
    std::vector<HistoryEntry> RoomHistory(std::string_view code, std::int64_t offset,
                                          int limit) override;
    std::int64_t CountHistory(std::string_view code) override;

private:
    class Reader;
    class Transaction;
    class WriterLease;

    Reader Borrow();
    void Give(std::unique_ptr<SqlConnection> connection);
    void Dropped();  // a lent connection was closed instead of given back
    WriterLease LeaseWriter();
    std::vector<ChangeResult> ApplyInTransaction(SqlConnection& writer,
                                                 std::span<const StorageChange> changes);
    void Migrate();

    SqlDialect _dialect;
    ConnectionFactory _connect;
    std::unique_ptr<SqlConnection> _writer;  // the first writer; schema changes run on it
    std::mutex _writerMutex;                 // guards the writers below
    std::condition_variable _writerFree;
    std::vector<SqlConnection*> _idleWriters;
    std::vector<std::unique_ptr<SqlConnection>> _moreWriters;
    int _maxWriters = 1;
    std::mutex _poolMutex;
    std::condition_variable _poolFree;
    std::vector<std::unique_ptr<SqlConnection>> _pool;
    int _maxReaders;
    int _readersOpen = 0;  // lent out or in the pool
};

}  // namespace tessellon
