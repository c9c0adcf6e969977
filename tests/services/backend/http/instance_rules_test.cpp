// The version rules that instances on one PostgreSQL record and compare at start.

#include <gtest/gtest.h>

#include "services/backend/http/instance_rules.h"
#include "services/backend/storage/postgres_connection.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

// Turns each rule into one "instance=versions" string, so that a failed comparison prints readable
// text.
std::vector<std::string> Names(const std::vector<InstanceRule>& rules) {
    std::vector<std::string> names;
    for (const InstanceRule& rule : rules) {
        names.push_back(rule.instance + "=" + rule.supportedVersions);
    }
    return names;
}

TEST(InstanceRulesTest, AnInstanceIsToldWhichOthersAcceptOtherVersions) {
    const auto dir = testing::FreshTempDir("rules");
    const auto db =
        OpenPostgresConnection(testing::FreshDatabaseUrl(testing::StorageKind::Postgres, dir));
    InstanceRules rules(*db);
    using Expected = std::vector<std::string>;

    // Record stores the caller's rule and returns the other instances whose rules differ; the
    // first one has no others.
    EXPECT_EQ(Names(rules.Record("a:1", "0.2.40", 1)), Expected{});
    EXPECT_EQ(Names(rules.Record("b:1", "0.2.40, 0.3.0", 2)), Expected{"a:1=0.2.40"});
    EXPECT_EQ(Names(rules.Record("a:1", "0.2.40,0.3.0", 3)), Expected{});  // spaces aside
    // The rules come back as they were written, so b:1 keeps its space even though spaces do not
    // count in the comparison. a:1 is listed first although it was recorded after b:1.
    EXPECT_EQ(Names(rules.Record("c:1", "0.2.41", 4)),
              (Expected{"a:1=0.2.40,0.3.0", "b:1=0.2.40, 0.3.0"}));
    // A restart replaces the instance's row; a clean stop removes it.
    rules.Forget("c:1");
    // With c:1 gone no row holds 0.2.41, and b:1 now differs from a:1 in nothing.
    EXPECT_EQ(Names(rules.Record("b:1", "0.2.40,0.3.0", 5)), Expected{});
    InstanceRules again(*db);  // the table exists already
    EXPECT_EQ(Names(again.Record("d:1", "0.2.40,0.3.0", 6)), Expected{});
}

TEST(InstanceRulesTest, TheWarningNamesEveryDifferingInstanceAndItsRule) {
    // With no differing instances there is no warning to log, only an empty string.
    EXPECT_EQ(DifferentRulesWarning("0.2.40", {}), "");
    const std::string line =
        DifferentRulesWarning("0.2.41", {{"host1:8420", "0.2.40"}, {"host2:8420", "0.2.39"}});
    // Looks for the parts that matter, leaving the wording between them free.
    for (const char* part : {"\"0.2.41\"", "host1:8420 accepts \"0.2.40\"",
                             "host2:8420 accepts \"0.2.39\"", "--supported-versions"}) {
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
    }
}

}  // namespace
}  // namespace tessellon
