/*
 * Checks which log messages are sent to the server as reports, and how many. A message passes from
 * the log to the reporter, which sends it in a later frame as long as its allowance of five lasts;
 * using that up starts a cool-down of about five seconds. The tests compare what the server
 * received with the allowance left.
 */
#include "backend/exception_manager.h"

#include <algorithm>
#include <thread>

#include "tests/backend/backend_fixture.h"

namespace tessellon {
namespace {

using testing::BackendSceneTest;
using testing::ScriptedAnswer;

class ExceptionManagerTest : public BackendSceneTest {
protected:
    ExceptionManagerTest() {
        // A standing answer for all reports; a test may replace it with a failing one.
        server.Answer("/report-exception", ScriptedAnswer::Text(""));
        reporter = scene.CreateGameObject("Exceptions")->AddComponent<ExceptionManager>();
        scene.Frame(FrameTime);
    }
    size_t Reports() const { return server.ReceivedCount("/report-exception"); }
    std::vector<std::string> Conditions() const {
        std::vector<std::string> texts;
        for (const auto& request : server.Received("/report-exception"))
            texts.push_back(request.Field("condition"));
        std::sort(texts.begin(), texts.end());  // requests in flight together arrive in any order
        return texts;
    }

    ExceptionManager* reporter = nullptr;
};

// Of six errors the sixth exceeds the allowance. It is dropped, not kept for later, and so is the
// one logged during the cool-down, which leaves errors 1 to 5 and 7.
TEST_F(ExceptionManagerTest, BurstsOfFiveThenTheAllowanceReturnsAfterFiveSeconds) {
    for (int i = 1; i <= 6; ++i) Log::Error("error " + std::to_string(i));
    scene.Frame(FrameTime);  // the reports start in this frame, and so does the cool-down
    const double started = scene.time().time;
    EXPECT_TRUE(reporter->coolingDown());
    EXPECT_EQ(reporter->exceptionsLeftBeforeTimeout(), 0);

    Log::Error("during the cool-down");
    while (scene.time().time < started + 4.8) scene.Frame(0.1f);
    EXPECT_TRUE(reporter->coolingDown());
    while (reporter->coolingDown() && scene.time().time < started + 10) scene.Frame(0.1f);
    // The loop moves in steps of 0.1 seconds, so the end can be seen one step late.
    EXPECT_NEAR(scene.time().time - started, 5.0, 0.15);
    EXPECT_EQ(reporter->exceptionsLeftBeforeTimeout(), 5) << "restored as a whole";

    Log::Error("error 7");
    ASSERT_TRUE(StepUntilReceived("/report-exception", 6));
    Settle();
    EXPECT_EQ(Conditions(), (std::vector<std::string>{"error 1", "error 2", "error 3", "error 4",
                                                      "error 5", "error 7"}));
    for (const auto& report : server.Received("/report-exception")) {
        EXPECT_EQ(report.Field("type"), "Error");
        EXPECT_EQ(report.Field("room"), "null") << "in no room";
    }
    EXPECT_EQ(reporter->exceptionsLeftBeforeTimeout(), 4);
}

TEST_F(ExceptionManagerTest, OnlyErrorsAndExceptionsFromAnyThreadAreReported) {
    Log::Info("plain");
    Log::Warning("warning");
    Log::Write(LogLevel::Assert, "assertion");
    // Left out because its text names the report address. Otherwise a report that failed could
    // cause the next one.
    Log::Error("request to http://x/report-exception failed");
    std::thread worker([] { Log::Exception("thrown on a worker", "worker.cpp:12"); });
    worker.join();
    ASSERT_TRUE(StepUntilReceived("/report-exception", 1));
    Settle();
    ASSERT_EQ(Reports(), 1u);
    const auto report = server.Received("/report-exception").at(0);
    EXPECT_EQ(report.Field("condition"), "thrown on a worker");
    EXPECT_EQ(report.Field("stacktrace"), "worker.cpp:12");
    EXPECT_EQ(report.Field("type"), "Exception");
    // Only the worker's exception used up allowance, 5 - 1 = 4; the ignored messages cost nothing.
    EXPECT_EQ(reporter->exceptionsLeftBeforeTimeout(), 4);
}

TEST_F(ExceptionManagerTest, AFailingReportIsNotRetriedAndFeedsNoLoop) {
    server.Answer("/report-exception", ScriptedAnswer::Text("broken", 500));
    Log::Error("first");
    ASSERT_TRUE(StepUntilReceived("/report-exception", 1));
    // Gives a retry, or a report about the failure itself, time to reach the server before the
    // count is checked.
    Settle();
    EXPECT_EQ(Reports(), 1u);
    EXPECT_EQ(reporter->exceptionsLeftBeforeTimeout(), 4);
}

TEST_F(ExceptionManagerTest, ADisabledManagerReportsNothing) {
    reporter->SetEnabled(false);
    Log::Error("while disabled");
    Settle();
    EXPECT_EQ(Reports(), 0u);
}

}  // namespace
}  // namespace tessellon
