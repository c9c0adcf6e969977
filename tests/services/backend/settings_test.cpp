// The operator's settings: defaults, the order of flags, environment and config file, and
// what is refused.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "services/backend/backend_settings.h"
#include "tests/services/backend/test_databases.h"

namespace tessellon {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    SettingsResult Read(std::vector<std::string> args) {
        return ReadBackendSettings(args, [this](const std::string& name) {
            auto found = env.find(name);
            return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
    }
    std::map<std::string, std::string> env{{"HOME", "/home/player"}};
};

TEST_F(SettingsTest, DefaultsListenOnLoopbackWithSqliteInTheDataDirectory) {
    const auto result = Read({});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->listenHost, "127.0.0.1");
    EXPECT_EQ(result.settings->listenPort, 8420);
    EXPECT_EQ(result.settings->dataDir, "/home/player/.local/share/tessellon-backend");
    EXPECT_EQ(result.settings->databaseUrl,
              "sqlite:/home/player/.local/share/tessellon-backend/backend.sqlite3");
    EXPECT_EQ(result.settings->supportedVersions, "0.2.40");
}

TEST_F(SettingsTest, FlagBeatsEnvironmentBeatsConfigFile) {
    const auto dir = testing::FreshTempDir("settings");
    const auto config = dir / "backend.conf";
    std::ofstream(config) << "# comment\nlisten = 127.0.0.1:9000\ndata = /srv/a\n"
                             "export-cooldown = 60\nthreads = 8\n";
    env["TESSELLON_BACKEND_CONFIG"] = config.string();
    env["TESSELLON_BACKEND_DATA"] = "/srv/b";
    env["TESSELLON_BACKEND_THREADS"] = "12";
    const auto result = Read({"--data", "/srv/c", "--listen=127.0.0.1:0"});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->dataDir, "/srv/c");
    EXPECT_EQ(result.settings->listenPort, 0);
    EXPECT_EQ(result.settings->workerThreads, 12);
    EXPECT_EQ(result.settings->exportCooldownSeconds, 60);
}

TEST_F(SettingsTest, RefusesWhatItCannotUse) {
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
        EXPECT_FALSE(result.error.empty()) << args[0];
    }
}

TEST_F(SettingsTest, TheRoomTicketSecretIsTakenFromTheEnvironmentAndAShortOneIsRefusedUnshown) {
    EXPECT_TRUE(Read({}).settings->roomTicketSecret.empty()) << "no secret by default";
    env["TESSELLON_BACKEND_ROOM_TICKET_SECRET"] = "sixteen or more bytes";
    EXPECT_EQ(Read({}).settings->roomTicketSecret, "sixteen or more bytes");
    const auto refused = Read({"--room-ticket-secret", "tooshort42"});
    EXPECT_FALSE(refused.settings);
    EXPECT_NE(refused.error.find("--room-ticket-secret"), std::string::npos);
    EXPECT_EQ(refused.error.find("tooshort42"), std::string::npos) << "a secret is never shown";
}

}  // namespace
}  // namespace tessellon
