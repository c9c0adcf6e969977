#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/backend/storage/sqlite_backup.h"

namespace tessellon {

// Backs up a SQLite database into a folder at a fixed interval, on a thread of its own, while
// the service runs: request handling never waits for it (the copy reads the database through
// a connection of its own, see BackupSqliteDatabase).
//
// Each backup is a file "backend-YYYYMMDDTHHMMSS.mmmZ.sqlite3" (UTC), so the names sort by
// time. Once a new backup has succeeded, the oldest of these files beyond `keep` are removed;
// a failed backup removes nothing and is logged as an error, and the next one runs at its
// time all the same. Other files in the folder are never touched.
class BackupSchedule {
public:
    struct Options {
        std::filesystem::path source;  // the database file
        std::filesystem::path folder;  // must exist
        std::chrono::milliseconds every{};
        int keep = 1;
        SqliteBackupOptions pacing;  // its cancel is the schedule's own
    };

    // The first backup runs one interval after this. Partial files that a backup process
    // killed in the middle left in the folder (no longer running) are removed first.
    explicit BackupSchedule(Options options);
    // Stops the thread; a backup in progress is cancelled (its partial file removed).
    ~BackupSchedule();
    BackupSchedule(const BackupSchedule&) = delete;
    BackupSchedule& operator=(const BackupSchedule&) = delete;

    // One backup now, with the pruning that follows a success; what the thread runs.
    SqliteBackupResult RunOnce();

    // The finished backups in the folder, oldest first.
    static std::vector<std::filesystem::path> Backups(const std::filesystem::path& folder);
    // The file name of a backup taken at `when`.
    static std::string FileNameAt(std::chrono::system_clock::time_point when);

private:
    void Run();
    void Prune();
    void RemoveStalePartials();

    Options _options;
    std::atomic<bool> _stopping{false};
    std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _thread;
};

}  // namespace tessellon
