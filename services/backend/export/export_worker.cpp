/*
 * Runs queued room exports on a single background thread. Enqueue adds a job under the mutex and
 * wakes the thread, which takes jobs in order of arrival and exports each with the mutex released.
 * The outcome goes to the storage, not back to the caller who queued the job.
 */
#include "services/backend/export/export_worker.h"

#include <vector>

#include "platform/engine/log.h"
#include "services/backend/export/room_export_writer.h"

namespace tessellon {

ExportWorker::ExportWorker(BackendStorage& storage, ExportFileStore& files,
                           std::shared_ptr<BrickMeshSource> meshes)
    : _storage(storage), _files(files), _meshes(std::move(meshes)), _thread([this] { Run(); }) {}

ExportWorker::~ExportWorker() {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex, so the change cannot fall between the worker's check and its sleep,
        // where the wake-up would be lost.
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void ExportWorker::Enqueue(std::int64_t jobId, std::string roomCode) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back({jobId, std::move(roomCode)});
    }
    _wake.notify_one();
}

void ExportWorker::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            // Checked before the queue is touched, so stopping wins over jobs still waiting.
            if (_stopping) {
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        Export(job);
    }
}

void ExportWorker::Export(const Job& job) {
    bool succeeded = false;
    try {
        std::vector<BrickValues> bricks;
        _storage.ForEachBrick(job.roomCode,
                              [&](const BrickValues& brick) { bricks.push_back(brick); });
        WriteRoomExport(_files.WorkDirectory(job.roomCode, job.id), job.roomCode, bricks, *_meshes);
        // Keep can throw too, so success is set only after it returns.
        _files.Keep(job.roomCode, job.id);
        succeeded = true;
        Log::Info("export " + std::to_string(job.id) + " of room " + job.roomCode + ": " +
                  std::to_string(bricks.size()) + " bricks");
    } catch (const std::exception& e) {
        Log::Error("export " + std::to_string(job.id) + " of room " + job.roomCode +
                   " failed: " + e.what());
    }
    // Has its own try because an exception leaving the thread's function would terminate the whole
    // process.
    try {
        _storage.FinishExport(job.id, succeeded);
    } catch (const std::exception& e) {
        Log::Error("export " + std::to_string(job.id) + ": cannot record its end: " + e.what());
    }
}

}  // namespace tessellon
