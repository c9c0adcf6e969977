#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/backend/storage/sql_connection.h"

namespace tessellon {

// What an instance on a shared database was started with, as other instances see it.
struct InstanceRule {
    std::string instance;  // "HOST:PORT"
    std::string supportedVersions;
};

// Instances behind one balancer must agree on which clients they accept, or a player is
// turned away by one instance and let in by the next. Each instance records its version rule
// in the database's backend_instances table at start and is told the instances whose rule
// differs; a clean stop removes the row again. On PostgreSQL (one instance has no others to
// agree with). Throws StorageError.
class InstanceRules {
public:
    // Creates the table if it is missing.
    explicit InstanceRules(SqlConnection& db);

    // Records (or replaces) this instance's row; returns the other rows whose rule differs
    // from this one (spaces aside), ordered by instance.
    std::vector<InstanceRule> Record(std::string_view instance, std::string_view supportedVersions,
                                     double now);
    void Forget(std::string_view instance);

private:
    SqlConnection& _db;
};

// "HOST:PORT" of this machine and the bound port, as other instances name this one.
std::string InstanceName(int port);

// The one warning line for instances whose rules differ; empty when none do.
std::string DifferentRulesWarning(std::string_view supportedVersions,
                                  const std::vector<InstanceRule>& others);

}  // namespace tessellon
