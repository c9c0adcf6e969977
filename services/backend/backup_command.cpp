/*
 * Copies the service's SQLite database, either once for the backup command or on a schedule inside
 * the running service. The command takes its own --to out of the arguments and leaves the rest to
 * the settings reader, so the database is named by the usual flags, environment and config file.
 * The copy runs on the calling thread while a second thread waits for a stop signal; two atomic
 * flags tell each what the other has done. The scheduled path checks the database kind and the
 * folder before it constructs a schedule.
 */
#include "services/backend/backup_command.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

#include "services/backend/storage/sqlite_backup.h"

namespace tessellon {
namespace {

namespace fs = std::filesystem;

constexpr const char* Usage =
    "usage: tessellon-backend backup --to FILE [--config FILE] [--database URL] [--data DIR]\n"
    "Copies the service's SQLite database into FILE, also while the service runs.\n"
    "A PostgreSQL database is backed up with pg_dump instead.\n";

int Refuse(const std::string& line, int status) {
    std::cerr << "tessellon-backend backup: " << line << "\n";
    return status;
}

}  // namespace

int RunBackupCommand(const std::vector<std::string>& arguments, const EnvironmentLookup& lookup) {
    std::string target;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (argument == "--to") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                return Refuse("--to needs a file name", 2);
            }
            // Steps over the file name, which would otherwise land in rest and reach the settings
            // reader as an argument.
            target = arguments[++i];
        } else if (argument.rfind("--to=", 0) == 0) {
            // With nothing after the equals sign target stays empty, and the check after the loop
            // refuses it.
            target = argument.substr(5);
        } else {
            rest.push_back(argument);
        }
    }
    if (target.empty()) {
        return Refuse("--to FILE is required (tessellon-backend backup --help)", 2);
    }
    const SettingsResult read = ReadBackendSettings(rest, lookup);
    if (!read.settings) {
        return Refuse(read.error, 2);
    }
    const std::optional<std::string> source = SqlitePathOfUrl(read.settings->databaseUrl);
    if (!source) {
        return Refuse(
            "the database is not SQLite; back up PostgreSQL with pg_dump "
            "(pg_dump --format=custom --file=FILE URL)",
            2);
    }
    // Ctrl-C or SIGTERM cancels the copy, which then removes its partial file.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    // Blocked before the watcher starts, because a new thread inherits the mask and sigwait needs
    // its signals blocked. Otherwise a signal would by default end the process and leave the
    // partial file behind.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stops, &signal);
        if (!finished) {
            cancel = true;
        }
    });
    SqliteBackupOptions options;
    options.cancel = &cancel;
    const SqliteBackupResult result = BackupSqliteDatabase(*source, target, options);
    // Set before the wake-up signal, so that the watcher takes that signal for the end of the copy
    // and not for a request to cancel. The join must come before any return, since the watcher
    // holds references to these locals.
    finished = true;
    pthread_kill(watcher.native_handle(), SIGTERM);  // wakes it if no signal came
    watcher.join();
    if (!result.ok) {
        return Refuse(result.error, 1);
    }
    std::cout << "tessellon-backend backup: " << *source << " written to " << target << " ("
              << result.bytes << " bytes in " << static_cast<long long>(result.seconds * 1000)
              << " ms)" << std::endl;
    return 0;
}

std::unique_ptr<BackupSchedule> StartScheduledBackups(const BackendSettings& settings,
                                                      std::string& error) {
    // Cleared first, so that null with an empty error means that no backups were asked for.
    error.clear();
    if (settings.backupEverySeconds <= 0) {
        return nullptr;
    }
    const std::optional<std::string> source = SqlitePathOfUrl(settings.databaseUrl);
    if (!source) {
        error =
            "--backup-every: scheduled backups copy a SQLite database; back up PostgreSQL "
            "with pg_dump";
        return nullptr;
    }
    const std::string prefix =
        "--backup-dir: cannot use " + settings.backupDir + " as the backup folder: ";
    std::error_code ec;
    fs::create_directories(settings.backupDir, ec);
    if (ec) {
        error = prefix + ec.message();
        return nullptr;
    }
    if (!fs::is_directory(settings.backupDir, ec)) {
        error = prefix + "not a folder";
        return nullptr;
    }
    // Creating a file in a folder takes both write and search permission, so existing is not
    // enough.
    if (::access(settings.backupDir.c_str(), W_OK | X_OK) != 0) {
        error = prefix + std::error_code(errno, std::generic_category()).message();
        return nullptr;
    }
    BackupSchedule::Options options;
    options.source = *source;
    options.folder = settings.backupDir;
    // Multiplied before the cast to keep fractions: 1.5 seconds become 1500 ms, not 1000.
    options.every =
        std::chrono::milliseconds(static_cast<std::int64_t>(settings.backupEverySeconds * 1000));
    options.keep = settings.backupKeep;
    return std::make_unique<BackupSchedule>(std::move(options));
}

}  // namespace tessellon
