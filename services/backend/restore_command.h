#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "services/backend/backend_settings.h"

namespace tessellon {

// `tessellon-backend restore --room CODE --at TIME [SETTING...]`: brings the room's stored
// bricks back to their state at TIME (the room clock, Unix seconds) on the database the
// settings name, as the room's owner would through the service, and prints one JSON line.
// It may run while a service uses the same database: the restore is one transaction of its
// own, and the service's next download of the room sees the new revision and reads it anew.
// Returns the exit status: 0 done, 1 refused or failed, 2 bad arguments.
int RunRestoreCommand(const std::vector<std::string>& arguments, const EnvironmentLookup& lookup,
                      double now, std::ostream& out, std::ostream& err);

}  // namespace tessellon
