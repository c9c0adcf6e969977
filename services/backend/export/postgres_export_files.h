#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "services/backend/export/export_file_store.h"
#include "services/backend/storage/sql_connection.h"

namespace tessellon {

// Exports kept in the database's export_files table (rows of up to a mebibyte of a file:
// job, room, name, part, bytes, time kept), so that every instance on the database serves
// every export. The writer works in a scratch folder of this instance; Keep() moves the
// files into the table in one transaction and drops the room's older exports, which nothing
// serves any more. A file is read back part by part into this instance's cache folder and
// streamed from there, so a file of hundreds of megabytes never sits in memory whole.
class PostgresExportFiles final : public ExportFileStore {
public:
    using Connect = std::function<std::unique_ptr<SqlConnection>()>;

    // Creates the table if it is missing. Throws StorageError.
    PostgresExportFiles(Connect connect, std::filesystem::path scratchFolder,
                        std::filesystem::path cacheFolder);

    std::filesystem::path WorkDirectory(const std::string& roomCode, std::int64_t jobId) override;
    void Keep(const std::string& roomCode, std::int64_t jobId) override;
    bool Has(const std::string& roomCode, std::int64_t jobId) override;
    // Copies every file of the job into the cache first.
    std::filesystem::path LocalDirectory(const std::string& roomCode, std::int64_t jobId) override;
    std::optional<StoredExportFile> Read(const std::string& roomCode, std::int64_t jobId,
                                         const std::string& fileName) override;

private:
    // Runs work on the one connection, opened again after a failure.
    template <typename Work>
    auto WithConnection(Work&& work);
    // Copies one kept file into the cache; false when the job has no such file.
    bool FetchIntoCache(const std::string& roomCode, std::int64_t jobId,
                        const std::string& fileName, const std::filesystem::path& file);

    Connect _connect;
    std::filesystem::path _scratch;
    std::filesystem::path _cache;
    std::mutex _mutex;
    std::unique_ptr<SqlConnection> _connection;
};

}  // namespace tessellon
