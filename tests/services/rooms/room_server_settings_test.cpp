/*
 * Checks how the room server's settings come from command line and environment, without starting a
 * server or reading the real environment. The parsing tests go through Parse, which hands
 * ParseRoomServerSettings an argument list and a lookup into a map. A result holds settings or an
 * error text, with separate marks for help and version, so a test first asks whether settings
 * exist and then looks at their values or at the words of the error.
 */
#include <gtest/gtest.h>

#include <map>

#include "services/rooms/room_server_settings.h"

namespace tessellon {
namespace {

RoomServerSettingsResult Parse(std::vector<std::string> args,
                               std::map<std::string, std::string> environment = {}) {
    // A null pointer stands for an unset variable, as with getenv. The returned text belongs to
    // environment, which lives until the parse is over.
    return ParseRoomServerSettings(args, [&](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
    });
}

TEST(RoomServerSettingsTest, NoArgumentsListenOnLoopback8421) {
    const auto result = Parse({});
    ASSERT_TRUE(result.settings);
    EXPECT_EQ(result.settings->host, "127.0.0.1");
    EXPECT_EQ(result.settings->port, 8421);
    EXPECT_EQ(result.settings->maxClientsPerRoom, 32u);
}

TEST(RoomServerSettingsTest, FlagsBeatEnvironmentWhichBeatsDefaults) {
    // The address is given twice and the flag's port 0 beats 9000. The client limit is only in the
    // environment, so 8 replaces the default 32. The idle time uses the form with an equals sign,
    // and 2.5 beats 100.
    const auto result = Parse({"--listen", "127.0.0.1:0", "--idle-seconds=2.5"},
                              {{"TESSELLON_ROOMS_LISTEN", "127.0.0.1:9000"},
                               {"TESSELLON_ROOMS_MAX_CLIENTS_PER_ROOM", "8"},
                               {"TESSELLON_ROOMS_IDLE_SECONDS", "100"}});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->port, 0);
    EXPECT_EQ(result.settings->maxClientsPerRoom, 8u);
    EXPECT_DOUBLE_EQ(result.settings->idleSeconds, 2.5);
}

TEST(RoomServerSettingsTest, MalformedValuesAreRefusedWithTheirName) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--listen", "127.0.0.1"}, "--listen"},
        {{"--listen", "127.0.0.1:70000"}, "--listen"},
        {{"--listen"}, "--listen needs a value"},
        {{"--max-clients-per-room", "0"}, "--max-clients-per-room"},
        {{"--max-clients-per-room", "12abc"}, "--max-clients-per-room"},
        {{"--idle-seconds", "nan"}, "--idle-seconds"},
        {{"--max-connections", "5000"}, "--max-connections"},
        {{"--pose-interval-seconds", "2"}, "--pose-interval-seconds"},
        // An option without its value, an option that does not exist and a stray value are
        // three different mistakes, and each is told as itself.
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"--listen", "--max-rooms", "5"}, "--listen needs a value (HOST:PORT)"},
        {{"--max-rooms", "5", "--idle-seconds"}, "--idle-seconds needs a value (SECONDS)"},
        {{"8421"}, "unexpected argument \"8421\""},
    };
    for (const auto& [args, expected] : cases) {
        const auto result = Parse(args);
        EXPECT_FALSE(result.settings) << args[0];
        // The expected text need only occur somewhere in the error. Some cases therefore give just
        // the option's name, while others pin the wording that tells one mistake from another.
        EXPECT_NE(result.error.find(expected), std::string::npos) << result.error;
    }
    const auto fromEnvironment = Parse({}, {{"TESSELLON_ROOMS_MAX_BAD_PACKETS", "-1"}});
    EXPECT_FALSE(fromEnvironment.settings);
    EXPECT_NE(fromEnvironment.error.find("TESSELLON_ROOMS_MAX_BAD_PACKETS"), std::string::npos);
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
}

TEST(RoomServerSettingsTest, TheUsageShowsEveryOptionWithItsDefault) {
    const std::string usage = RoomServerUsage();
    // Several of these texts stop at the semicolon after the default, so the rest of the line,
    // with its variable name, can change without failing here.
    for (const char* line :
         {"--listen HOST:PORT  the address to listen on (UDP); port 0 picks one (default "
          "127.0.0.1:8421; TESSELLON_ROOMS_LISTEN)",
          "--max-clients-per-room N  clients in one room (default 32;",
          "--idle-seconds SECONDS  how long an empty room is kept before it is dropped (default "
          "60;",
          "--max-bytes-per-second BYTES  bytes per second one client may send (default 4194304;",
          "--version"}) {
        EXPECT_NE(usage.find(line), std::string::npos) << line << "\n" << usage;
    }
}

TEST(RoomServerSettingsTest, TheRoomTicketSecretTurnsOnTheRuleGuardAndAShortOneIsRefusedUnshown) {
    EXPECT_FALSE(Parse({}).settings->RoomLimitsValue().guardRules);
    const auto result =
        Parse({}, {{"TESSELLON_ROOMS_ROOM_TICKET_SECRET", "sixteen or more bytes"}});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->roomTicketSecret, "sixteen or more bytes");
    EXPECT_TRUE(result.settings->RoomLimitsValue().guardRules);
    // This value has 10 characters and is refused, while the 21 characters above pass. The error
    // must name the option but not repeat the value, since errors tend to end up in logs.
    const auto refused = Parse({"--room-ticket-secret=tooshort42"});
    EXPECT_FALSE(refused.settings);
    EXPECT_NE(refused.error.find("--room-ticket-secret"), std::string::npos);
    EXPECT_EQ(refused.error.find("tooshort42"), std::string::npos) << "a secret is never shown";
}

}  // namespace
}  // namespace tessellon
