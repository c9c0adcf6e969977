#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "services/backend/export/brick_mesh_source.h"
#include "services/backend/storage/backend_storage.h"

namespace tessellon {

// Runs export jobs one after another on its own thread: reads the room's bricks, writes the
// files under <exportsDir>/<code>/<job id>/ and marks the job finished or failed. A failing
// job is logged and marked failed; it never stops the worker.
class ExportWorker {
public:
    ExportWorker(BackendStorage& storage, std::filesystem::path exportsDir,
                 std::shared_ptr<BrickMeshSource> meshes);
    // Finishes the job in hand, drops the rest (they stay "running" in the storage).
    ~ExportWorker();
    ExportWorker(const ExportWorker&) = delete;
    ExportWorker& operator=(const ExportWorker&) = delete;

    void Enqueue(std::int64_t jobId, std::string roomCode);

    // Where the files of a job live; the directory exists once the job has finished.
    std::filesystem::path JobDirectory(const std::string& roomCode, std::int64_t jobId) const;

private:
    struct Job {
        std::int64_t id;
        std::string roomCode;
    };
    void Run();
    void Export(const Job& job);

    BackendStorage& _storage;
    std::filesystem::path _exportsDir;
    std::shared_ptr<BrickMeshSource> _meshes;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace tessellon
