/*
 * Runs a worker thread that sleeps until the next backup is due, writes it under a name made from
 * the UTC time, and then prunes the oldest. The file names carry the state: pruning and the
 * cleanup of partial files both go by name patterns, so FileNameAt and the patterns must change
 * together. _stopping serves both as the wake-up condition of the sleeping thread and as the
 * cancel flag of a running copy.
 */
#include "services/backend/storage/backup_schedule.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <regex>

#include "platform/engine/log.h"

namespace tessellon {
namespace {

namespace fs = std::filesystem;

bool IsBackupName(const std::string& name) {
    static const std::regex pattern(R"(backend-\d{8}T\d{6}\.\d{3}Z\.sqlite3)");
    return std::regex_match(name, pattern);
}

// The process that writes a partial backup file of ours (named by BackupSqliteDatabase), or 0.
pid_t WriterOfPartial(const std::string& name) {
    // At most nine digits are taken for the process id, so the number fits a 32-bit pid_t and stol
    // cannot overflow.
    static const std::regex pattern(
        R"(\.backend-\d{8}T\d{6}\.\d{3}Z\.sqlite3\.partial-(\d{1,9})-\d+(-journal)?)");
    std::smatch match;
    return std::regex_match(name, match, pattern) ? static_cast<pid_t>(std::stol(match[1])) : 0;
}

}  // namespace

BackupSchedule::BackupSchedule(Options options) : _options(std::move(options)) {
    // The options point at this object's own flag, so it must stay at one address while the thread
    // runs.
    _options.pacing.cancel = &_stopping;
    // With at least one kept, pruning cannot empty the folder of backups.
    _options.keep = std::max(_options.keep, 1);
    RemoveStalePartials();
    // Started last, when the options are final and the cleanup is over, because Run reads them
    // without a lock.
    _thread = std::thread([this] { Run(); });
}

BackupSchedule::~BackupSchedule() {
    {
        // The flag is set under the mutex so that the change cannot fall between the thread's
        // check of it and its going to sleep, which would lose the wake-up and leave join waiting
        // for the next backup time.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

std::string BackupSchedule::FileNameAt(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // The count is split into whole seconds and a rest: 1500 ms after the epoch gives
    // 19700101T000001.500Z.
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    const std::time_t seconds = static_cast<std::time_t>(milliseconds.count() / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char name[64];
    std::snprintf(name, sizeof name, "backend-%04d%02d%02dT%02d%02d%02d.%03dZ.sqlite3",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec, static_cast<int>(milliseconds.count() % 1000));
    return name;
}

std::vector<fs::path> BackupSchedule::Backups(const fs::path& folder) {
    std::vector<fs::path> backups;
    std::error_code ec;
    // With the error code overload, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && IsBackupName(entry.path().filename().string())) {
            backups.push_back(entry.path());
        }
    }
    // The names have fixed-width fields from year down to millisecond, so sorting the paths sorts
    // by time.
    std::sort(backups.begin(), backups.end());
    return backups;
}

SqliteBackupResult BackupSchedule::RunOnce() {
    fs::path target = _options.folder / FileNameAt(std::chrono::system_clock::now());
    SqliteBackupResult result = BackupSqliteDatabase(_options.source, target, _options.pacing);
    if (!result.ok) {
        Log::Error("tessellon-backend: scheduled backup failed: " + result.error);
        return result;
    }
    Log::Info("tessellon-backend: backup written to " + target.string() + " (" +
              std::to_string(result.bytes) + " bytes in " +
              std::to_string(static_cast<int>(result.seconds * 1000)) + " ms)");
    Prune();
    return result;
}

void BackupSchedule::Prune() {
    const std::vector<fs::path> backups = Backups(_options.folder);
    const std::size_t keep = static_cast<std::size_t>(_options.keep);
    // Adding keep to i avoids an unsigned subtraction that would wrap when there are fewer files
    // than keep. With five backups and keep 3, indexes 0 and 1 go.
    for (std::size_t i = 0; i + keep < backups.size(); ++i) {
        std::error_code ec;
        // A file that is already gone returns false without an error, and is passed over silently.
        if (!fs::remove(backups[i], ec) && ec) {
            Log::Warning("tessellon-backend: cannot remove old backup " + backups[i].string() +
                         ": " + ec.message());
        }
    }
}

void BackupSchedule::RemoveStalePartials() {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(_options.folder, ec)) {
        const pid_t writer = WriterOfPartial(entry.path().filename().string());
        // Signal 0 sends nothing and just tests whether the process exists. Any error but ESRCH,
        // such as EPERM for another user's process, leaves the file alone. The test for a positive
        // id matters because kill with 0 would address our own process group.
        if (writer > 0 && ::kill(writer, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    }
}

void BackupSchedule::Run() {
    // The steady clock keeps the interval even when the system time is set.
    auto next = std::chrono::steady_clock::now() + _options.every;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            // True means stopping and false means the time has come. The lock is released before
            // the backup starts, so the destructor can set the flag during a copy.
            if (_wake.wait_until(lock, next, [this] { return _stopping.load(); })) {
                return;
            }
        }
        // An exception that left the thread's function would end the whole process, so it is
        // logged and the schedule goes on.
        try {
            RunOnce();
        } catch (const std::exception& e) {
            Log::Error(std::string("tessellon-backend: scheduled backup failed: ") + e.what());
        }
        // A backup that took longer than the interval is followed by the next at once, never
        // by a burst of the ones it overran.
        next = std::max(next + _options.every, std::chrono::steady_clock::now());
    }
}

}  // namespace tessellon
