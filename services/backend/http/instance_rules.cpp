#include "services/backend/http/instance_rules.h"

#include <algorithm>
#include <array>

#include <unistd.h>

namespace tessellon {
namespace {

// Under the storage's schema lock: instances starting at once would otherwise collide on
// CREATE TABLE IF NOT EXISTS.
constexpr std::string_view Schema =
    "BEGIN; SELECT pg_advisory_xact_lock(74201520); "
    "CREATE TABLE IF NOT EXISTS backend_instances (instance TEXT PRIMARY KEY, "
    "supported_versions TEXT NOT NULL, started_at DOUBLE PRECISION NOT NULL); COMMIT";
constexpr SqlStatement RecordSql{
    "record_instance_rule",
    "INSERT INTO backend_instances (instance, supported_versions, started_at) "
    "VALUES ($1, $2, $3) ON CONFLICT (instance) DO UPDATE SET "
    "supported_versions = excluded.supported_versions, started_at = excluded.started_at"};
constexpr SqlStatement OthersSql{
    "other_instance_rules",
    "SELECT instance, supported_versions FROM backend_instances WHERE instance <> $1 "
    "ORDER BY instance"};
constexpr SqlStatement ForgetSql{"forget_instance_rule",
                                 "DELETE FROM backend_instances WHERE instance = $1"};

std::string WithoutSpaces(std::string_view text) {
    std::string out(text);
    std::erase_if(out, [](char c) { return c == ' ' || c == '\t'; });
    return out;
}

}  // namespace

InstanceRules::InstanceRules(SqlConnection& db) : _db(db) {
    try {
        _db.Execute(Schema);
    } catch (const StorageError&) {
        try {
            _db.Execute("ROLLBACK");
        } catch (const StorageError&) {
        }
        throw;
    }
}

std::vector<InstanceRule> InstanceRules::Record(std::string_view instance,
                                                std::string_view supportedVersions, double now) {
    const std::array<SqlParam, 3> row{instance, supportedVersions, now};
    _db.Run(RecordSql, row);
    std::vector<InstanceRule> differing;
    const std::string mine = WithoutSpaces(supportedVersions);
    const std::array<SqlParam, 1> self{instance};
    _db.Run(OthersSql, self, [&](const SqlRow& other) {
        if (WithoutSpaces(other.Text(1)) != mine) {
            differing.push_back({std::string(other.Text(0)), std::string(other.Text(1))});
        }
    });
    return differing;
}

void InstanceRules::Forget(std::string_view instance) {
    const std::array<SqlParam, 1> self{instance};
    _db.Run(ForgetSql, self);
}

std::string InstanceName(int port) {
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0) {
        host = {};
    }
    return std::string(host.data()) + ":" + std::to_string(port);
}

std::string DifferentRulesWarning(std::string_view supportedVersions,
                                  const std::vector<InstanceRule>& others) {
    if (others.empty()) {
        return {};
    }
    std::string line = "tessellon-backend: this instance accepts client versions \"" +
                       std::string(supportedVersions) + "\" but ";
    for (std::size_t i = 0; i < others.size(); ++i) {
        line += (i == 0 ? "" : ", ") + others[i].instance + " accepts \"" +
                others[i].supportedVersions + "\"";
    }
    line +=
        "; players would be let in by one instance and turned away by another (set the same "
        "--supported-versions everywhere; the row of an instance that no longer runs can be "
        "deleted from backend_instances)";
    return line;
}

}  // namespace tessellon
