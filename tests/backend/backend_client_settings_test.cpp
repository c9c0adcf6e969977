/*
 * Checks how the client's settings are gathered from flags, environment and config file, and how
 * the hosts, user id and version derived from them are put to use. The reader takes its arguments
 * and a lookup function for the environment, so the tests supply a map and leave the real
 * environment alone. It hands back either settings or an error text, together with the arguments
 * it did not use. The user id override is static and shared by the whole process, so a test that
 * sets one has to clear it.
 */
#include "backend/backend_client_settings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "backend/update_user_id_text.h"
#include "backend/update_version_text.h"
#include "backend/user_id.h"
#include "common/release_version.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"

namespace tessellon {
namespace {

class BackendClientSettingsTest : public ::testing::Test {
protected:
    // The process id in the name keeps test programs that run at the same time from writing each
    // other's file.
    BackendClientSettingsTest()
        : configFile(std::filesystem::temp_directory_path() /
                     ("tessellon-client-" + std::to_string(::getpid()) + ".conf")) {}
    // Tests that wrote no config are fine too, since remove just returns false for a missing path.
    ~BackendClientSettingsTest() override { std::filesystem::remove(configFile); }

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next Read. A second call replaces the earlier text.
    void WriteConfig(const std::string& text) { std::ofstream(configFile) << text; }

    BackendClientSettingsResult Read(const std::vector<std::string>& arguments) {
        // A variable missing from the map gives nullopt, which differs from one that is set to
        // empty text.
        return ReadBackendClientSettings(arguments, [this](const std::string& name) {
            auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional(it->second);
        });
    }

    std::filesystem::path configFile;
    std::map<std::string, std::string> environment;
};

TEST_F(BackendClientSettingsTest, DefaultsAreTheLocalBackend) {
    auto result = Read({});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->hosts.functionsHost, "http://127.0.0.1:8420");
    EXPECT_EQ(result.settings->hosts.regionHost, "http://127.0.0.1:8420");
    EXPECT_EQ(result.settings->hosts.websiteHost, "http://127.0.0.1:8420");
    EXPECT_EQ(result.settings->userId, "");
}

// The functions host is set in all three places, the region host in environment and file, and the
// website host in the file only. The results 9201, 9102 and 9003 therefore each come from a
// different source.
TEST_F(BackendClientSettingsTest, FlagBeatsEnvironmentBeatsConfigFile) {
    WriteConfig(
        "# hosts of the test service\n"
        "functions_host = http://127.0.0.1:9001/\n"
        "region_host = http://127.0.0.1:9002\n"
        "website_host = https://127.0.0.1:9003\n"
        "listen = 0.0.0.0:1\n"  // another program's key
        "user_id = from-file\n");
    environment["TESSELLON_CLIENT_CONFIG"] = configFile.string();
    environment["TESSELLON_REGION_HOST"] = "http://127.0.0.1:9102";
    environment["TESSELLON_FUNCTIONS_HOST"] = "http://127.0.0.1:9101";
    // Both spellings are used, a flag followed by its value and a flag joined to it with an equals
    // sign.
    auto result = Read({"--headless", "--functions-host", "http://127.0.0.1:9201", "--frames", "3",
                        "--user-id=Second-Client"});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->hosts.functionsHost, "http://127.0.0.1:9201");
    EXPECT_EQ(result.settings->hosts.regionHost, "http://127.0.0.1:9102");
    EXPECT_EQ(result.settings->hosts.websiteHost, "https://127.0.0.1:9003");
    EXPECT_EQ(result.settings->userId, "Second-Client");
    // Arguments the reader does not know keep their order and their values, so that another parser
    // can take them.
    EXPECT_EQ(result.remaining, (std::vector<std::string>{"--headless", "--frames", "3"}));

    // With the environment empty nothing outranks the file, which is now named by a flag instead
    // of a variable.
    environment.clear();
    auto fromFile = Read({"--client-config", configFile.string()});
    ASSERT_TRUE(fromFile.settings) << fromFile.error;
    EXPECT_EQ(fromFile.settings->hosts.functionsHost, "http://127.0.0.1:9001")
        << "a trailing slash is dropped";
}

TEST_F(BackendClientSettingsTest, BadValuesAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        // Null when the case is about its arguments; otherwise the text of a config file, which
        // replaces them.
        const char* config;
        // A part of the error text that must appear, enough to show which flag or key was at
        // fault.
        const char* reason;
    };
    // Several user ids fail for one cause each: "a&b=c1234" has a fitting 9 characters but two of
    // them are not allowed, "alice" has only 5, and the id of 65 is one too long. A value from a
    // file is reported by its key and not by the flag.
    const Case cases[] = {
        {{"--functions-host", "ftp://127.0.0.1"}, nullptr, "--functions-host"},
        {{"--region-host", "127.0.0.1:8420"}, nullptr, "--region-host"},
        {{"--website-host", "http://"}, nullptr, "--website-host"},
        {{"--functions-host", "http://127.0.0.1 :80"}, nullptr, "--functions-host"},
        {{}, "region_host = 127.0.0.1\n", "region_host in "},
        // The backend's own rule, named: 8 to 64 of its characters.
        {{"--user-id", "a&b=c1234"}, nullptr, "--user-id must be 8 to 64 of a-z, 0-9, - and _"},
        {{"--user-id", "alice"}, nullptr, "--user-id must be 8 to 64"},
        {{"--user-id", std::string(65, 'a')}, nullptr, "--user-id must be 8 to 64"},
        {{}, "user_id = bob\n", "user_id in "},
        {{"--user-id"}, nullptr, "needs a value"},
        {{"--ca-file", "/nonexistent/ca.pem"}, nullptr, "--ca-file \"/nonexistent/ca.pem\" cannot"},
        {{"--community-link", "discord.gg/x"}, nullptr, "--community-link must be an http"},
        {{"--client-config", "/nonexistent/tessellon.conf"}, nullptr, "cannot read"},
        {{}, "functions_host http://127.0.0.1\n", "expected \"key = value\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        if (c.config) {
            WriteConfig(c.config);
            arguments = {"--client-config", configFile.string()};
        }
        auto result = Read(arguments);
        EXPECT_FALSE(result.settings) << c.reason;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
    }
}

// The community link has no default; the CA file is read by every request, so it must be
// there.
TEST_F(BackendClientSettingsTest, TheCommunityLinkAndTheCertificateAuthorities) {
    auto none = Read({});
    ASSERT_TRUE(none.settings) << none.error;
    EXPECT_EQ(none.settings->communityLink, "");
    EXPECT_EQ(none.settings->caFile, "");

    WriteConfig("community_link = https://community.example/join\n");
    environment["TESSELLON_CA_FILE"] = configFile.string();  // any readable file will do here
    // The link comes from the file and the CA path from the environment, so one read has to
    // combine both sources.
    auto set = Read({"--client-config", configFile.string()});
    ASSERT_TRUE(set.settings) << set.error;
    EXPECT_EQ(set.settings->communityLink, "https://community.example/join");
    EXPECT_EQ(set.settings->caFile, configFile.string());
}

// Covers no slash at the joint, one on each side, and a host that has a path of its own, which
// must be kept.
TEST(BackendHostsTest, UrlJoinsWithOneSlash) {
    EXPECT_EQ(BackendHosts::Url("http://127.0.0.1:8420", "room-info"),
              "http://127.0.0.1:8420/room-info");
    EXPECT_EQ(BackendHosts::Url("http://127.0.0.1:8420/", "/api/rooms/ping"),
              "http://127.0.0.1:8420/api/rooms/ping");
    EXPECT_EQ(BackendHosts::Url("https://backend.test/functions", "fetch-bricks"),
              "https://backend.test/functions/fetch-bricks");
}

TEST(UserIdTest, DeviceIdIsTheMachineIdInLowerCase) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("tessellon-machine-id-" + std::to_string(::getpid()));
    std::ofstream(file) << "  4C4C4544004E3510804BB4C04F4D3832\n";
    // The first path does not exist, so the reader has to go on to the second. Spaces and the line
    // end around the id are dropped.
    const auto read = UserId::ReadDeviceId({"/nonexistent/machine-id", file.c_str()});
    // Removed before the assertions, so that a failing one leaves no file behind.
    std::filesystem::remove(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "4c4c4544004e3510804bb4c04f4d3832");
    EXPECT_FALSE(UserId::ReadDeviceId({"/nonexistent/machine-id"}));
}

TEST(UserIdTest, OverrideMakesASecondUserAndShortIdIsItsFirstEightCharacters) {
    // Read before any override, to compare with at the end.
    const std::string device = UserId::Get();
    EXPECT_FALSE(device.empty());
    EXPECT_EQ(UserId::GetShortId(), device.substr(0, 8));

    EXPECT_TRUE(UserId::SetOverride("Second-Client_2"));
    EXPECT_EQ(UserId::Get(), "second-client_2");
    EXPECT_EQ(UserId::GetShortId(), "second-c");
    // Nine characters would be long enough; it is the space that is refused.
    EXPECT_FALSE(UserId::SetOverride("has space"));
    EXPECT_FALSE(UserId::SetOverride(std::string(65, 'a')));
    EXPECT_EQ(UserId::Get(), "second-client_2") << "a refused id changes nothing";

    // Empty text is exempt from the minimum length: it removes the override, and the device's id
    // is back.
    EXPECT_TRUE(UserId::SetOverride(""));
    EXPECT_EQ(UserId::Get(), device);
}

TEST(ReleaseVersionTest, FormatsTheVersionAndMinorStringsAndTheMenuTextsShowThem) {
    // The version is written out here, so a new release has to change these lines and the menu
    // text below.
    EXPECT_EQ(ReleaseVersion::VersionString(), "0.2.40");
    EXPECT_EQ(ReleaseVersion::MinorString(), "0.2");

    Scene scene;
    GameObject* version = scene.CreateGameObject("Version");
    Text* versionText = version->AddComponent<Text>();
    version->AddComponent<UpdateVersionText>();
    GameObject* user = scene.CreateGameObject("User");
    Text* userText = user->AddComponent<Text>();
    user->AddComponent<UpdateUserIdText>();
    // The texts are compared only after a frame, which gives the two components their chance to
    // fill them in.
    scene.Frame(1.0f / 60.0f);
    EXPECT_EQ(versionText->text(), "v0.2.40");
    EXPECT_EQ(userText->text(), UserId::GetShortId());
}

}  // namespace
}  // namespace tessellon
