#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessellon {

// How a backup paces itself. Pages are the database's own (4 KiB by default).
struct SqliteBackupOptions {
    // Pages copied per step; between steps the copy gives way for `pause`, so that the disk
    // is not saturated while the service commits.
    int pagesPerStep = 2048;
    std::chrono::microseconds pause{0};
    // Starts the disk writing the copy each time this much more of it is written (0: only at
    // the end).
    std::int64_t writeBackBytes = std::int64_t{256} << 20;
    // Set from another thread to give up (the partial file is removed); may be null.
    const std::atomic<bool>* cancel = nullptr;
};

struct SqliteBackupResult {
    bool ok = false;
    std::string error;  // when not ok: one line, naming the file at fault
    std::int64_t bytes = 0;
    double seconds = 0;
};

// Copies the SQLite database at `source` into `target` while other connections (this process's
// or another's) go on writing to it, with SQLite's online backup API.
//
// The copy is one consistent snapshot: the state of the database when the backup started,
// every transaction committed before it included. It holds one read transaction on the source
// for the whole copy. In WAL mode (which the service always uses) a reader never blocks a
// writer, so the service's commits go on meanwhile, their pages going to the WAL; what the
// reader does hold back is the checkpoint past its snapshot, so the WAL grows for as long as
// the backup runs and is checkpointed after it. (A backup whose steps each take a fresh read
// transaction would be restarted from the first page by every commit made by another
// connection, and never finish under steady writes.)
//
// The copy goes to a temporary file beside the target, is checked with SQLite's integrity
// check, synced, and only then renamed over the target: a failed or cancelled backup leaves
// no partial file and never replaces an older good one at `target`. The target's folder must
// exist. Never throws.
SqliteBackupResult BackupSqliteDatabase(const std::filesystem::path& source,
                                        const std::filesystem::path& target,
                                        const SqliteBackupOptions& options = {});

// The file a "sqlite:PATH" database URL names; empty for any other URL.
std::optional<std::string> SqlitePathOfUrl(const std::string& databaseUrl);

}  // namespace tessellon
