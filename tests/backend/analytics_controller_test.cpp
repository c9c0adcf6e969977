/*
 * Checks the ping that reports a user in a room, from the token and the query text up to the
 * requests a scripted server receives. The token tests call plain functions. The fixture runs the
 * controller in a scene and gives it callbacks that read the fixture's own fields, so a test
 * joins, leaves or changes rooms by assigning them. Game time advances by frames while requests
 * travel in real time, so a test waits for an expected ping before it looks at it.
 */
#include "backend/analytics_controller.h"

#include "backend/user_id.h"
#include "common/release_version.h"
#include "tests/backend/backend_fixture.h"

namespace tessellon {
namespace {

using testing::BackendSceneTest;
using testing::ReceivedRequest;
using testing::ScriptedAnswer;

TEST(AnalyticsTokenTest, DigestAndTokenAreLowerCaseHexOfTheJoinedText) {
    // Two well-known SHA-1 results pin down the digest alone; if they hold and the token below
    // fails, the joining of its parts has changed.
    EXPECT_EQ(Sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    const AnalyticsTokenSecret secret;  // the values the backend service checks by default
    // The controller test below expects this same digest for the same user and code, so new
    // default secrets change both places.
    EXPECT_EQ(AnalyticsToken(secret, "tester-1", "123456"),
              "8da01a2f26a2b004f874dd773044c78a5097d7df");
    EXPECT_EQ(AnalyticsToken(secret, "tester-1", "123456"),
              AnalyticsToken(secret, "tester-1", "123456"));
    EXPECT_NE(AnalyticsToken(secret, "tester-1", "123456"),
              AnalyticsToken(secret, "tester-1", "654321"));
    EXPECT_NE(AnalyticsToken(secret, "tester-1", "123456"),
              AnalyticsToken({"other-prefix-000", "|room|"}, "tester-1", "123456"));
}

TEST(AnalyticsTokenTest, UrlKeepsTheKeysInOrder) {
    EXPECT_EQ(AnalyticsUrl("http://h/api/rooms/ping", "u", "123456", "t", "0.2"),
              "http://h/api/rooms/ping?user_id=u&room_code=123456&token=t&minor_version=0.2");
}

class AnalyticsControllerTest : public BackendSceneTest {
protected:
    AnalyticsControllerTest() {
        // A fixed user makes the token in the ping predictable.
        UserId::SetOverride("tester-1");
        server.Answer("/api/rooms/ping", ScriptedAnswer::Text("", 204));
        analytics = scene.CreateGameObject("Analytics")->AddComponent<AnalyticsController>();
        analytics->hosts = backend->hosts;
        analytics->connected = [this] { return inRoom; };
        analytics->roomCode = [this] { return code; };
    }
    // The override is static and would outlast this fixture; the empty id clears it for the tests
    // that follow.
    ~AnalyticsControllerTest() override { UserId::SetOverride(""); }

    size_t Pings() const { return server.ReceivedCount("/api/rooms/ping"); }
    // Game time goes on in whole seconds; a little real time lets requests arrive.
    void PlaySeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) scene.Frame(1.0f);
        Settle(10);
    }

    AnalyticsController* analytics = nullptr;
    bool inRoom = false;
    std::string code = "123456";
};

TEST_F(AnalyticsControllerTest, PingsOnlyWhileConnectedEveryTenSecondsWithTheToken) {
    PlaySeconds(30);
    EXPECT_EQ(Pings(), 0u) << "no ping from the menu";

    inRoom = true;
    // The 30 s spent in the menu do not matter: the first ping goes out on connecting, without
    // waiting for an interval.
    scene.Frame(FrameTime);
    ASSERT_TRUE(StepUntilReceived("/api/rooms/ping", 1)) << "the first connected frame pings";
    const ReceivedRequest ping = server.Received("/api/rooms/ping").at(0);
    EXPECT_EQ(ping.method, "GET");
    const ReceivedRequest::Fields query = {{"user_id", "tester-1"},
                                           {"room_code", "123456"},
                                           {"token", "8da01a2f26a2b004f874dd773044c78a5097d7df"},
                                           {"minor_version", ReleaseVersion::MinorString()}};
    EXPECT_EQ(ping.queryFields, query);

    PlaySeconds(8);
    EXPECT_EQ(Pings(), 1u) << "nothing before 10 s have passed";
    // 8 + 2 = 10 s since the first ping, which makes the second one due.
    PlaySeconds(2);
    ASSERT_TRUE(StepUntilReceived("/api/rooms/ping", 2));

    // The code is asked for again at each ping, so a change shows in the next one without a new
    // join.
    code = "654321";
    PlaySeconds(10);
    ASSERT_TRUE(StepUntilReceived("/api/rooms/ping", 3));
    EXPECT_NE(server.Received("/api/rooms/ping").at(2).rawQuery.find("room_code=654321"),
              std::string::npos);

    inRoom = false;
    PlaySeconds(30);
    EXPECT_EQ(Pings(), 3u) << "leaving the room stops the pings";
}

TEST_F(AnalyticsControllerTest, AServerThatNeverAnswersHoldsUpNoFrame) {
    server.Answer("/api/rooms/ping", ScriptedAnswer::Hang());
    inRoom = true;
    ASSERT_TRUE(StepUntilReceived("/api/rooms/ping", 1));
    // The first request is still open here, so the interval must not depend on its answer.
    PlaySeconds(10);
    ASSERT_TRUE(StepUntilReceived("/api/rooms/ping", 2)) << "the next ping goes out regardless";
}

}  // namespace
}  // namespace tessellon
