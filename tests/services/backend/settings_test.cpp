// The operator's settings: defaults, the order of flags, environment and config file, and
// what is refused.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "services/backend/backend_settings.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

// Settings are read from given arguments and a pretend environment, so the outcome does not depend
// on the variables of the machine running the tests. A successful read fills `settings`; a refused
// one leaves it empty and explains itself in `error`.
class SettingsTest : public ::testing::Test {
protected:
    // The arguments come without a program name. An unset variable is reported as nullopt, which
    // keeps it distinct from one set to an empty text. The lookup goes to the member map, so a
    // test can change `env` between two calls and the next call sees it.
    SettingsResult Read(std::vector<std::string> args) {
        return ReadBackendSettings(args, [this](const std::string& name) {
            auto found = env.find(name);
            return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
    }
    // The default data folder is derived from HOME, so a fixed value here makes the expected paths
    // predictable.
    std::map<std::string, std::string> env{{"HOME", "/home/player"}};
};

TEST_F(SettingsTest, DefaultsListenOnLoopbackWithSqliteInTheDataDirectory) {
    const auto result = Read({});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->listenHost, "127.0.0.1");
    EXPECT_EQ(result.settings->listenPort, 8420);
    EXPECT_EQ(result.settings->dataDir, "/home/player/.local/share/tessellon-backend");
    // The database address is built from the data folder, so a change to the default folder shows
    // up in both expectations.
    EXPECT_EQ(result.settings->databaseUrl,
              "sqlite:/home/player/.local/share/tessellon-backend/backend.sqlite3");
    EXPECT_EQ(result.settings->supportedVersions, "0.2.40");
}

// The settings are given by different numbers of sources. The data folder is in all three and the
// flag wins; threads are in the file and the environment, so 12 beats 8; the cooldown is in the
// file alone and its 60 stands.
TEST_F(SettingsTest, FlagBeatsEnvironmentBeatsConfigFile) {
    const auto dir = testing::FreshTempDir("settings");
    const auto config = dir / "backend.conf";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before it is read. Its keys are the flag names without the leading dashes.
    std::ofstream(config) << "# comment\nlisten = 127.0.0.1:9000\ndata = /srv/a\n"
                             "export-cooldown = 60\nthreads = 8\n";
    // The config file is itself found through the environment here, so this variable must be set
    // before the read.
    env["TESSELLON_BACKEND_CONFIG"] = config.string();
    env["TESSELLON_BACKEND_DATA"] = "/srv/b";
    env["TESSELLON_BACKEND_THREADS"] = "12";
    // A value may follow its flag as the next word or after an equals sign. Port 0 has to be
    // accepted, since other tests start the service with it.
    const auto result = Read({"--data", "/srv/c", "--listen=127.0.0.1:0"});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->dataDir, "/srv/c");
    EXPECT_EQ(result.settings->listenPort, 0);
    EXPECT_EQ(result.settings->workerThreads, 12);
    EXPECT_EQ(result.settings->exportCooldownSeconds, 60);
}

TEST_F(SettingsTest, WithoutAHomeTheDataGoesToTheServiceFolderNeverTheCurrentOne) {
    // This takes HOME away too, leaving nothing to derive a personal folder from. The fallback
    // must be an absolute path, or the data would depend on where the program was started.
    env.clear();
    const auto result = Read({});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->dataDir, "/var/lib/tessellon-backend");
    // This variable is enough without HOME, and the program's own folder name is appended to it.
    env["XDG_DATA_HOME"] = "/srv/xdg";
    EXPECT_EQ(Read({}).settings->dataDir, "/srv/xdg/tessellon-backend");
}

TEST_F(SettingsTest, AFlagWithoutItsValueAndAnUnknownFlagAreToldApart) {
    // In the second case the word after `--data` is itself a flag, so it must not be swallowed as
    // a folder name. An unknown flag gets the same message with and without a word behind it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--data"}, "--data needs a value"},
        {{"--data", "--listen", "127.0.0.1:1"}, "--data needs a value"},
        {{"--nonsense"}, "unknown option --nonsense"},
        {{"--nonsense", "1"}, "unknown option --nonsense"},
        {{"--threads", "0"}, "--threads: expected a whole number from 1 to 4096"},
        {{"--create-room-per-address", "5"}, "--create-room-per-address: expected COUNT/SECONDS"},
    };
    for (const auto& [args, error] : cases) {
        const auto result = Read(args);
        EXPECT_FALSE(result.settings) << args[0];
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with the expected text; more may follow it.
        EXPECT_EQ(result.error.rfind(error, 0), 0u) << result.error;
    }
    // The version request is recognised even when other flags stand before it.
    const auto version = Read({"--listen", "127.0.0.1:1", "--version"});
    EXPECT_TRUE(version.versionRequested);
    // A rate is written COUNT/SECONDS, so 5/60 gives a count of 5 in 60 seconds. A plain 0 is
    // accepted without a window, although a plain 5 is refused above.
    const auto rates = Read({"--create-room-per-address=5/60", "--reports-per-user", "0"});
    ASSERT_TRUE(rates.settings) << rates.error;
    EXPECT_EQ(rates.settings->createRoomPerAddress.count, 5);
    EXPECT_EQ(rates.settings->createRoomPerAddress.seconds, 60);
    EXPECT_EQ(rates.settings->reportsPerUser.count, 0);
}

TEST_F(SettingsTest, HelpShowsEverySettingWithItsDefault) {
    const std::string usage = BackendUsage();
    // The line break after some defaults pins the whole number: without it, "default 10" would
    // also be found inside "default 100".
    for (const char* line : {"--listen VALUE  (TESSELLON_BACKEND_LISTEN)", "default 127.0.0.1:8420",
                             "--request-timeout", "default 10\n", "--max-connections-per-address",
                             "default 256\n", "--report-budget", "default 268435456\n",
                             "default 60/3600\n", "/var/lib/tessellon-backend"}) {
        EXPECT_NE(usage.find(line), std::string::npos) << line << " in\n" << usage;
    }
}

TEST_F(SettingsTest, AnUnusableDataFolderNamesTheFlag) {
    const auto dir = testing::FreshTempDir("data");
    // A regular file standing where the folder should be fails for every user, whereas a folder
    // without write permission would still work for root.
    std::ofstream(dir / "file") << "not a folder";
    BackendSettings settings;
    settings.dataDir = (dir / "file").string();
    const std::string error = PrepareDataDir(settings);
    EXPECT_EQ(error.rfind("--data: cannot use " + settings.dataDir, 0), 0u) << error;
    // Neither of these two levels exists yet, so the missing parents have to be created as well.
    // An empty text means success.
    settings.dataDir = (dir / "fresh" / "deeper").string();
    EXPECT_EQ(PrepareDataDir(settings), "");
}

TEST_F(SettingsTest, RefusesWhatItCannotUse) {
    // Among these, 8420 has no host in front of it, 99999 is above the highest port number 65535,
    // the certificate comes on its own, and "positional" belongs to no flag. A config file that is
    // named outright but cannot be read is refused, not skipped.
    const std::vector<std::vector<std::string>> bad = {{"--nonsense", "1"},
                                                       {"--listen", "8420"},
                                                       {"--listen", "host:99999"},
                                                       {"--ping-token-prefix", "short"},
                                                       {"--tls-cert", "cert.pem"},
                                                       {"--threads", "0"},
                                                       {"--data"},
                                                       {"positional"},
                                                       {"--config", "/nonexistent/backend.conf"}};
    for (const auto& args : bad) {
        const auto result = Read(args);
        EXPECT_FALSE(result.settings) << args[0];
        // A refusal must come with a reason, or the operator would see the program stop without
        // knowing why.
        EXPECT_FALSE(result.error.empty()) << args[0];
    }
}

TEST_F(SettingsTest, TheRoomTicketSecretIsTakenFromTheEnvironmentAndAShortOneIsRefusedUnshown) {
    EXPECT_TRUE(Read({}).settings->roomTicketSecret.empty()) << "no secret by default";
    env["TESSELLON_BACKEND_ROOM_TICKET_SECRET"] = "sixteen or more bytes";
    EXPECT_EQ(Read({}).settings->roomTicketSecret, "sixteen or more bytes");
    // The value has ten characters and is an unusual word, so finding it in the message could only
    // mean that the secret was echoed. The message still has to name the flag.
    const auto refused = Read({"--room-ticket-secret", "tooshort42"});
    EXPECT_FALSE(refused.settings);
    EXPECT_NE(refused.error.find("--room-ticket-secret"), std::string::npos);
    EXPECT_EQ(refused.error.find("tooshort42"), std::string::npos) << "a secret is never shown";
}

TEST_F(SettingsTest, ScheduledBackupsTakeDurationsAndRefuseWhatTheyCannotRun) {
    const auto off = Read({});
    ASSERT_TRUE(off.settings) << off.error;
    EXPECT_EQ(off.settings->backupEverySeconds, 0) << "no scheduled backups by default";
    // The backup folder follows the data folder and is filled in even while scheduled backups are
    // off.
    EXPECT_EQ(off.settings->backupDir, "/home/player/.local/share/tessellon-backend/backups");

    // A duration is one number with one unit, turned into seconds: 1.5h is 1.5 × 3600 = 5400. Both
    // "off" and a bare 0 turn the schedule off, and 0 is the one number here that needs no unit.
    const std::vector<std::pair<std::string, double>> durations = {
        {"1s", 1},      {"90s", 90},   {"30m", 1800}, {"6h", 21600},
        {"1.5h", 5400}, {"1d", 86400}, {"off", 0},    {"0", 0}};
    for (const auto& [text, seconds] : durations) {
        const auto result = Read({"--backup-every", text, "--backup-keep", "3"});
        ASSERT_TRUE(result.settings) << text << ": " << result.error;
        EXPECT_EQ(result.settings->backupEverySeconds, seconds) << text;
        EXPECT_EQ(result.settings->backupKeep, 3);
    }
    // Here 30 lacks a unit, 0.5s is under the one second accepted above, and 1h30m joins two
    // units. The PostgreSQL case must stay last, because the final check of this test picks it
    // with back().
    const std::vector<std::vector<std::string>> bad = {
        {"--backup-every", "30"},
        {"--backup-every", "5x"},
        {"--backup-every", "m"},
        {"--backup-every", "-1h"},
        {"--backup-every", "0.5s"},
        {"--backup-every", "1h30m"},
        {"--backup-every", "400d"},
        {"--backup-keep", "0"},
        {"--backup-keep", "many"},
        {"--backup-every", "6h", "--database", "postgresql://db.example/tessellon"}};
    for (const auto& args : bad) {
        const auto result = Read(args);
        EXPECT_FALSE(result.settings) << args[1];
        // The message has to begin with the flag that comes first in the case. For the PostgreSQL
        // case that is the backup flag, not the database one.
        EXPECT_EQ(result.error.rfind(args[0] + ":", 0), 0u) << result.error;
    }
    // Refusing the schedule for PostgreSQL is not enough: the message must also point to the tool
    // that does the job there.
    EXPECT_NE(Read(bad.back()).error.find("pg_dump"), std::string::npos);
}

}  // namespace
}  // namespace tessellon
