// The ping's token against the real tessellon-backend: the service accepts what the client
// computes with the shared defaults and refuses a token made with another prefix.
#ifndef TESSELLON_NO_BACKEND_EXE
#include <gtest/gtest.h>

#include "backend/analytics_token.h"
#include "backend/backend_client_settings.h"
#include "common/release_version.h"
#include "platform/http/http_client.h"
#include "tests/backend/backend_fixture.h"
#include "tests/backend/backend_process.h"

namespace tessellon {
namespace {

class AnalyticsEndToEndTest : public testing::BackendSceneTest {
protected:
    AnalyticsEndToEndTest() : service(TESSELLON_BACKEND_EXE) {}
    long Ping(const AnalyticsTokenSecret& secret) {
        const std::string user = "tester-ping-01", code = "123456";
        HttpRequest request = HttpClient::For(scene).Get(
            AnalyticsUrl(BackendHosts::Url(service.url(), "api/rooms/ping"), user, code,
                         AnalyticsToken(secret, user, code), ReleaseVersion::MinorString()),
            {}, 10);
        EXPECT_TRUE(StepUntil([&] { return request.isDone(); }));
        return request.responseCode();
    }
    testing::BackendProcess service;
};

TEST_F(AnalyticsEndToEndTest, TheServiceAcceptsTheClientsToken) {
    ASSERT_FALSE(service.url().empty()) << "tessellon-backend did not start";
    EXPECT_EQ(Ping(AnalyticsTokenSecret{}), 204);
    EXPECT_EQ(Ping(AnalyticsTokenSecret{"another-prefix-1", "|room|"}), 403);
}

}  // namespace
}  // namespace tessellon
#endif
