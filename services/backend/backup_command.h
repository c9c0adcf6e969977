#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/backend/backend_settings.h"
#include "services/backend/storage/backup_schedule.h"

namespace tessellon {

// `tessellon-backend backup --to FILE [SETTING...]`: copies the SQLite database the settings
// name into FILE while a service may be running on it and taking writes. Prints one line on
// success (standard output) or failure (standard error) and returns the exit status: 0 when
// FILE holds the new backup, 1 when the backup failed (FILE is then as it was), 2 for bad
// arguments or a database that is not SQLite (PostgreSQL is backed up with pg_dump).
int RunBackupCommand(const std::vector<std::string>& arguments, const EnvironmentLookup& lookup);

// The scheduled backups the settings ask for, started; null when none are asked for or when
// they cannot run, which `error` then says in one line (the folder cannot be made or
// written).
std::unique_ptr<BackupSchedule> StartScheduledBackups(const BackendSettings& settings,
                                                      std::string& error);

}  // namespace tessellon
