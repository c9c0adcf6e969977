#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessellon {

// One stored file of an export, as the download answers it: a file on disk to stream, or
// its bytes.
struct StoredExportFile {
    std::filesystem::path path;  // set: stream this file
    std::string bytes;           // otherwise: the file's contents
};

// Where the files of finished exports are kept and read back. The worker writes a job's
// files into WorkDirectory() with any writer and hands them over with Keep(); the store
// keeps every regular file it finds there, whatever its format, so a new writer needs no
// change here. Thread-safe: the worker keeps while request threads read.
class ExportFileStore {
public:
    virtual ~ExportFileStore() = default;

    // An empty place (it does not exist yet) for the job's writer to create.
    virtual std::filesystem::path WorkDirectory(const std::string& roomCode,
                                                std::int64_t jobId) = 0;
    // Makes the files written in WorkDirectory() the job's export, readable from every
    // instance that shares this store. Throws std::runtime_error (or StorageError) when they
    // cannot be kept; then nothing of the job is readable.
    virtual void Keep(const std::string& roomCode, std::int64_t jobId) = 0;
    // Whether the job's files were kept.
    virtual bool Has(const std::string& roomCode, std::int64_t jobId) = 0;
    // A folder on this machine holding every kept file of the job, for what reads them as
    // files (the download page: their sizes, a summary in one); empty when the job kept none.
    virtual std::filesystem::path LocalDirectory(const std::string& roomCode,
                                                 std::int64_t jobId) = 0;
    // One kept file of the job, or null when there is no such file. The name is looked up,
    // never made into a path beyond the store's own folder layout.
    virtual std::optional<StoredExportFile> Read(const std::string& roomCode, std::int64_t jobId,
                                                 const std::string& fileName) = 0;
};

}  // namespace tessellon
