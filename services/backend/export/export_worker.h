#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "services/backend/export/brick_mesh_source.h"
#include "services/backend/export/export_file_store.h"
#include "services/backend/storage/backend_storage.h"

namespace tessellon {

// Runs export jobs one after another on its own thread: reads the room's bricks, writes the
// files into the file store's work folder, has the store keep them and marks the job
// finished or failed. A failing job is logged and marked failed; it never stops the worker.
class ExportWorker {
public:
    ExportWorker(BackendStorage& storage, ExportFileStore& files,
                 std::shared_ptr<BrickMeshSource> meshes);
    // Finishes the job in hand, drops the rest (they stay "running" in the storage).
    ~ExportWorker();
    ExportWorker(const ExportWorker&) = delete;
    ExportWorker& operator=(const ExportWorker&) = delete;

    void Enqueue(std::int64_t jobId, std::string roomCode);

    // Where the files of finished jobs are kept.
    ExportFileStore& Files() { return _files; }

private:
    struct Job {
        std::int64_t id;
        std::string roomCode;
    };
    void Run();
    void Export(const Job& job);

    BackendStorage& _storage;
    ExportFileStore& _files;
    std::shared_ptr<BrickMeshSource> _meshes;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace tessellon
