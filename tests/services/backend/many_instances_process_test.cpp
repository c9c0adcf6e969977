// Real tessellon-backend processes on one PostgreSQL: an instance started with another
// version rule than the others says so at start.

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/services/backend/backend_process.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

using testing::BackendProcess;

// Starts service processes that share one database and searches what they log before they are
// ready for a warning about differing version rules. StartInstance gathers those lines and the
// port, and the test keeps the process handles so that earlier instances are still running while
// later ones start.
struct Started {
    std::unique_ptr<BackendProcess> process;
    int port = 0;
    std::string logged;  // everything before the readiness line
};

// Reads at most 50 lines and stops early at an empty one. If no readiness line came, port stays 0,
// which callers must check before relying on the rest.
Started StartInstance(const std::filesystem::path& dir, const std::string& database,
                      const std::string& rule) {
    Started started;
    std::filesystem::create_directories(dir);
    // Port 0 lets the system pick a free port, so instances do not collide. The final argument
    // asks for the error output as well, so that warnings can be read along with the readiness
    // line.
    started.process = std::make_unique<BackendProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--data", dir.string(), "--database",
                                 database, "--supported-versions", rule},
        true);
    for (int lines = 0; lines < 50 && started.port == 0; ++lines) {
        const std::string line = started.process->ReadLine();
        if (line.empty()) {
            break;
        }
        started.port = testing::PortOfReadinessLine(line);
        if (started.port == 0) {
            started.logged += line + "\n";
        }
    }
    return started;
}

TEST(ManyInstancesProcessTest, AnInstanceWithAnotherVersionRuleWarnsAtStart) {
    const auto dir = testing::FreshTempDir("rules-process");
    // All instances share this database, while each gets a data folder of its own.
    const std::string database = testing::FreshDatabaseUrl(testing::StorageKind::Postgres, dir);

    Started first = StartInstance(dir / "a", database, "0.2.40");
    ASSERT_GT(first.port, 0) << first.logged;
    EXPECT_EQ(first.logged.find("accepts client versions"), std::string::npos) << first.logged;

    Started other = StartInstance(dir / "b", database, "0.2.41");
    ASSERT_GT(other.port, 0) << other.logged;
    EXPECT_NE(other.logged.find("accepts client versions \"0.2.41\""), std::string::npos)
        << other.logged;
    // The warning must also point to the instance it disagrees with, by that one's port and rule.
    EXPECT_NE(other.logged.find(":" + std::to_string(first.port) + " accepts \"0.2.40\""),
              std::string::npos)
        << other.logged;

    // Once the odd one has stopped cleanly, an instance with the first one's rule is quiet.
    other.process->Signal(SIGTERM);
    // Waiting for the exit matters: if the third instance started sooner, it could still meet the
    // rule 0.2.41. The first instance keeps running with the same rule as the third.
    ASSERT_EQ(other.process->Wait(), 0);
    Started same = StartInstance(dir / "c", database, "0.2.40");
    ASSERT_GT(same.port, 0) << same.logged;
    EXPECT_EQ(same.logged.find("accepts client versions"), std::string::npos) << same.logged;
}

}  // namespace
}  // namespace tessellon
