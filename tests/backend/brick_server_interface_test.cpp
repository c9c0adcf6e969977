/*
 * Runs the backend client in a composed scene against scripted HTTP servers and checks the forms
 * it posts and what it makes of the answers: yielded records, log lines, room locks, the failure
 * count and a scene reload. Calls that yield a record go through Run or RunFor, which step frames
 * until the sequence has finished. Fire-and-forget calls such as SendBrick are followed by
 * stepping until their effect shows. An answer has to be scripted before the call that will meet
 * it, and the hosts point at the fixture's server until a test changes backend->hosts.
 */
#include "backend/brick_server_interface.h"

#include <charconv>

#include "backend/user_id.h"
#include "common/coroutine_with_data.h"
#include "common/release_version.h"
#include "tests/backend/backend_fixture.h"

namespace tessellon {
namespace {

using testing::BackendSceneTest;
using testing::ReceivedRequest;
using testing::ScriptedAnswer;
using testing::WorldBrick;

using Fields = ReceivedRequest::Fields;

// Adds to the composed scene a way to run a yielding request to its end and an address where
// connecting fails.
class BrickServerInterfaceTest : public BackendSceneTest {
protected:
    // Runs an answer sequence the way callers do and returns what it yielded last.
    std::any Run(Sequence request) {
        // The backend component hosts the coroutine, so it advances only while the scene is
        // stepped; waiting without frames would hang.
        CoroutineWithData data(*backend, std::move(request));
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
        // After a timeout the last result so far is still returned, and the caller's own checks
        // then fail as well.
        EXPECT_TRUE(StepUntil([&] { return data.coroutine.IsFinished(); }));
        return data.result();
    }
    // For requests that must yield a T. An empty or differently typed result is reported as a
    // failure and replaced by a default T, so the caller can go on reading fields without a crash.
    template <class T>
    T RunFor(Sequence request) {
        std::any result = Run(std::move(request));
        // The pointer form of any_cast gives null on a type mismatch, where the value form would
        // throw.
        const T* value = std::any_cast<T>(&result);
        EXPECT_NE(value, nullptr) << "the sequence yielded no record";
        return value ? *value : T{};
    }

    std::string ClosedHost() const { return closed.url(); }
    const testing::ClosedPort closed;
};

TEST(FormTextTest, WritesNumbersInTheInvariantShortestFormAndBooleansCapitalised) {
    // The float has to be formatted as a float: widened to double first, 0.1f would come out as
    // 0.10000000149011612.
    EXPECT_EQ(BrickServerInterface::FormText(0.1f), "0.1");
    EXPECT_EQ(BrickServerInterface::FormText(-0.5f), "-0.5");
    EXPECT_EQ(BrickServerInterface::FormText(3.0f), "3");
    EXPECT_EQ(BrickServerInterface::FormText(0.123456789f), "0.12345679");
    // This one needs the double path. Floats of this size lie 128 apart, so as a float the value
    // would turn into 1766462464 and a timestamp would be off by seconds.
    EXPECT_EQ(BrickServerInterface::FormText(1766462477.25), "1766462477.25");
    EXPECT_EQ(BrickServerInterface::FormText(std::int32_t{-14902533}), "-14902533");
    EXPECT_EQ(BrickServerInterface::FormText(true), "True");
    EXPECT_EQ(BrickServerInterface::FormText(false), "False");
}

// The region host gets a server of its own here, so a submit sent to the wrong host shows up as a
// request on the fixture's server.
TEST_F(BrickServerInterfaceTest, SubmitSendsEveryFieldInOrderToTheRegionHost) {
    testing::ScriptedHttpServer region;
    region.Answer("/brick-submit2", ScriptedAnswer::Text("done"));
    backend->hosts.regionHost = region.url();
    // A real room service is joined, since the timestamp is compared with the room clock below.
    JoinRoom("v0.2-123456");

    Brick brick = WorldBrick(7);
    brick.pos = {-0.1f, 1.25f, 3.0f};
    // The one negative component exposes a mixed-up order: y is -0.5, so roty must be -0.5.
    // Sending the constructor's w, x, y, z as rotx, roty, rotz, rotw would put it in rotz.
    brick.rot = {0.5f, 0.5f, -0.5f, 0.5f};  // w, x, y, z
    brick.headClientId = 4;
    backend->SendBrick(brick, *connection);
    ASSERT_TRUE(StepUntil([&] { return region.ReceivedCount("/brick-submit2") == 1; }));
    // Read after the request has arrived, so it is an upper bound for the timestamp inside it.
    const double roomTimeAfter = connection->roomTime();

    const ReceivedRequest request = region.Received("/brick-submit2").at(0);
    EXPECT_EQ(request.method, "POST");
    const std::vector<std::string> names = {
        "posx",  "posy",  "posz", "rotx",    "roty",   "rotz",         "rotw",     "type",
        "matId", "color", "room", "brickid", "userid", "headClientId", "timestamp"};
    // Compared as a list, so a field that is missing, added or moved fails the test.
    EXPECT_EQ(request.FieldNames(), names);
    EXPECT_EQ(request.Field("posx"), "-0.1");
    EXPECT_EQ(request.Field("posy"), "1.25");
    EXPECT_EQ(request.Field("posz"), "3");
    EXPECT_EQ(request.Field("rotx"), "0.5");
    EXPECT_EQ(request.Field("roty"), "-0.5");
    EXPECT_EQ(request.Field("rotz"), "0.5");
    EXPECT_EQ(request.Field("rotw"), "0.5");
    EXPECT_EQ(request.Field("type"), "4x2");
    EXPECT_EQ(request.Field("matId"), "0");
    EXPECT_EQ(request.Field("color"), "-14902533");
    EXPECT_EQ(request.Field("room"), "v0.2-123456");
    EXPECT_EQ(request.Field("brickid"), brick.uuid);
    EXPECT_EQ(request.Field("userid"), UserId::Get());
    EXPECT_EQ(request.Field("headClientId"), "4");
    const std::string timestamp = request.Field("timestamp");
    // Stays 0 when the text is no number, which the first check below then catches.
    double sent = 0;
    std::from_chars(timestamp.data(), timestamp.data() + timestamp.size(), sent);
    EXPECT_GT(sent, 1.0e9) << "the room clock, seconds since the epoch: " << timestamp;
    EXPECT_LE(sent, roomTimeAfter);
    EXPECT_GT(sent, roomTimeAfter - 5);

    // The wait above ends when the request arrives, not when its answer has been handled. These
    // frames give a wrongly counted failure time to appear.
    Settle();
    EXPECT_EQ(backend->failedBricks(), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(server.ReceivedCount(), 0u) << "nothing goes to the functions host";
}

TEST_F(BrickServerInterfaceTest, FiveFailedSubmitsOnlyLogAndTheSixthReloads) {
    // Failures of every kind count: refusals, error pages, empty and dropped answers.
    server.AnswerOnce("/brick-submit2", ScriptedAnswer::Text("Error: brick invalid"));
    server.AnswerOnce("/brick-submit2", ScriptedAnswer::Html("<html>Bad gateway</html>", 502));
    server.AnswerOnce("/brick-submit2", ScriptedAnswer::Text(""));
    server.AnswerOnce("/brick-submit2", ScriptedAnswer::Drop());
    // Success is the exact body "done"; with the full stop it counts as a failure.
    server.AnswerOnce("/brick-submit2", ScriptedAnswer::Text("done."));
    // The standing answer, met by the sixth brick once the five single answers are used up.
    server.Answer("/brick-submit2", ScriptedAnswer::Text("nope"));
    connection->Connect("v0.2-111111");  // a room name without a room service is enough here

    // One brick at a time, waiting for the count to reach i, so that brick i meets the i-th
    // scripted answer.
    for (int i = 1; i <= 5; ++i) {
        backend->SendBrick(WorldBrick(i), *connection);
        ASSERT_TRUE(StepUntil([&] { return backend->failedBricks() == i; })) << i;
    }
    EXPECT_EQ(log.Count(LogLevel::Error, "ERROR submitting brick! "), 5);
    EXPECT_TRUE(log.Contains("ERROR submitting brick! Error: brick invalid"));
    EXPECT_FALSE(log.Contains("TOO MANY FAILED BRICKS"));
    EXPECT_FALSE(scene.reloadPending());
    EXPECT_EQ(scene.reloadCount(), 0);
    EXPECT_TRUE(rules->lockCalls.empty());

    const int reloadsBefore = scene.reloadCount();
    // The sixth failure is the one that goes over the limit; the five before it left the reload
    // count at 0.
    backend->SendBrick(WorldBrick(6), *connection);
    ASSERT_TRUE(StepUntil([&] { return scene.reloadCount() > reloadsBefore; }));
    EXPECT_EQ(log.Count(LogLevel::Error, "TOO MANY FAILED BRICKS, Heading back to main screen"), 1);
}

// A refusal that mentions permissions has two effects on a submit: the room is locked, and the
// failure counts like the others.
TEST_F(BrickServerInterfaceTest, SubmitRefusedForPermissionsLocksTheRoomAndCounts) {
    server.Answer("/brick-submit2", ScriptedAnswer::Text("Error: no permissions for this room"));
    connection->Connect("v0.2-111111");
    backend->SendBrick(WorldBrick(1), *connection);
    ASSERT_TRUE(StepUntil([&] { return backend->failedBricks() == 1; }));
    EXPECT_EQ(rules->lockCalls, std::vector<bool>{true});
    EXPECT_TRUE(log.Contains("ERROR submitting brick! Error: no permissions for this room"));
}

TEST_F(BrickServerInterfaceTest, RemoveAnswersLockCountAndLogAsTheirBodySays) {
    struct Case {
        const char* body;
        bool locks;
        bool counts;
    };
    // Locking and counting are decided separately. "permissions outdated" locks but is not
    // counted, "Error: permissions" does both, and an unknown body only counts. Two of the five
    // cases count, which stays below the six failures that reload the scene.
    const Case cases[] = {
        {"done", false, false},
        {"Error: brick outdated", false, false},
        {"permissions outdated", true, false},
        {"Error: permissions", true, true},
        {"something else", false, true},
    };
    connection->Connect("v0.2-222222");
    for (const Case& c : cases) {
        // Log and lock calls start empty for each case, while the failure count runs on and is
        // compared by difference.
        log.Clear();
        rules->lockCalls.clear();
        const int before = backend->failedBricks();
        const size_t sent = server.ReceivedCount("/remove-bricks");
        server.AnswerOnce("/remove-bricks", ScriptedAnswer::Text(c.body));
        backend->RemoveBrick("3f8a1c52-0b7e-4d1a-9c3e-1234567890ab", *connection);
        // Waits for the arrival, because "done" leaves no other trace to wait for; Settle then
        // lets the answer be handled.
        ASSERT_TRUE(StepUntilReceived("/remove-bricks", sent + 1));
        Settle();
        EXPECT_EQ(rules->lockCalls.size(), c.locks ? 1u : 0u) << c.body;
        EXPECT_EQ(backend->failedBricks() - before, c.counts ? 1 : 0) << c.body;
        EXPECT_EQ(log.Count(LogLevel::Error, "ERROR removing brick! "), c.counts ? 1 : 0) << c.body;
    }
    const ReceivedRequest request = server.Received("/remove-bricks").at(0);
    EXPECT_EQ(request.FieldNames(),
              (std::vector<std::string>{"brickid", "room", "userid", "timestamp"}));
    EXPECT_EQ(request.Field("brickid"), "3f8a1c52-0b7e-4d1a-9c3e-1234567890ab");
    EXPECT_EQ(request.Field("room"), "v0.2-222222");
}

TEST_F(BrickServerInterfaceTest, LockAndNicknameSendTheirFormsAndLogRefusals) {
    server.Answer("/set-locked", ScriptedAnswer::Text("Error: not the owner"));
    server.Answer("/setnickname", ScriptedAnswer::Html("<html>500</html>", 500));
    connection->Connect("v0.2-333333");
    backend->SetLocked(true, *connection);
    backend->SetNickname("Bo");
    // Both requests are under way together and may be answered in either order, so the wait needs
    // both log lines. The error page's body is logged as the reason.
    ASSERT_TRUE(StepUntil([&] {
        return log.Contains("ERROR setting room permission! Error: not the owner") &&
               log.Contains("ERROR setting nickname: <html>500</html>");
    }));
    EXPECT_EQ(server.Received("/set-locked").at(0).formFields,
              (Fields{{"room", "v0.2-333333"}, {"userid", UserId::Get()}, {"locked", "True"}}));
    EXPECT_EQ(server.Received("/setnickname").at(0).formFields,
              (Fields{{"userid", UserId::Get()}, {"nickname", "Bo"}}));
    EXPECT_EQ(backend->failedBricks(), 0) << "only submits and removes count";
}

TEST_F(BrickServerInterfaceTest, VersionCheckYieldsARecordOnlyForAReadableAnswer) {
    struct Case {
        ScriptedAnswer answer;
        std::optional<bool> supported;  // none: no record
    };
    // The body decides, not the status: valid JSON with status 500 still gives a record. A missing
    // "supported" reads as false, but one of the wrong type, or JSON that is no object, gives no
    // record.
    const Case cases[] = {
        {ScriptedAnswer::Json(R"({"supported":true})"), true},
        {ScriptedAnswer::Json(R"({"supported":false,"latest":"0.3.1"})"), false},
        {ScriptedAnswer::Json(R"({})"), false},
        {ScriptedAnswer::Json(R"({"supported":true})", 500), true},  // whatever the status
        {ScriptedAnswer::Html("<html><body>502 Bad Gateway</body></html>", 502), std::nullopt},
        {ScriptedAnswer::Text(""), std::nullopt},
        {ScriptedAnswer::Json("[true]"), std::nullopt},
        {ScriptedAnswer::Json(R"({"supported":"yes"})"), std::nullopt},
        {ScriptedAnswer::Drop(), std::nullopt},
    };
    for (const Case& c : cases) {
        server.AnswerOnce("/versionsupported", c.answer);
        // Uses Run instead of RunFor, which would report the cases without a record as failures.
        std::any result = Run(backend->GetIsVersionSupported());
        const auto* record = std::any_cast<IsVersionSupportedResponse>(&result);
        // ASSERT, because the comparison below dereferences c.supported, which holds a value only
        // if both sides agree here.
        ASSERT_EQ(record != nullptr, c.supported.has_value()) << c.answer.body;
        if (record) {
            EXPECT_EQ(record->supported, *c.supported) << c.answer.body;
        }
    }
    EXPECT_EQ(server.Received("/versionsupported").at(0).formFields,
              (Fields{{"version", "0.2.40"}}));
}

TEST_F(BrickServerInterfaceTest, AnUnreachableVersionCheckLogsWhyAndNotAnUnreadableAnswer) {
    backend->hosts.functionsHost = ClosedHost();
    std::any result = Run(backend->GetIsVersionSupported());
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(
        log.Count(LogLevel::Warning, "HTTP POST " + ClosedHost() + "/versionsupported failed: "),
        1);
    // Accepts either wording of the transport error; the first letter is left out so that
    // "Connection" and "connection" both match.
    EXPECT_TRUE(log.Contains("Couldn't connect") || log.Contains("onnection refused"));
    EXPECT_FALSE(log.Contains("unreadable"));
}

TEST_F(BrickServerInterfaceTest, VersionCheckGivesUpAfterTenSeconds) {
    server.Answer("/versionsupported", ScriptedAnswer::Hang());
    // Started by hand rather than through Run, so the clock can be read once the request has
    // reached the server.
    CoroutineWithData data(*backend, backend->GetIsVersionSupported());
    ASSERT_TRUE(StepUntilReceived("/versionsupported", 1));
    const double started = scene.time().realtimeSinceStartup;
    // Frames of 0.25 s cover the ten seconds in about 40 steps, well within StepUntil's own limit
    // of 10 s real time. The tolerance of 0.6 allows for two such frames.
    ASSERT_TRUE(StepUntil([&] { return data.coroutine.IsFinished(); }, 0.25f));
    EXPECT_NEAR(scene.time().realtimeSinceStartup - started, 10.0, 0.6);
    EXPECT_FALSE(data.result().has_value());
}

// Both failures carry the same error text, so callers can tell them apart only by the flags:
// upstreamError for an unusable answer, connectivityError for no connection.
TEST_F(BrickServerInterfaceTest, CreateRoomReportsItsAnswerAndBothErrorKinds) {
    server.AnswerOnce("/create-room",
                      ScriptedAnswer::Json(R"({"name":"Blue Cat","code":"482913","error":""})"));
    auto created = RunFor<CreateRoomResponse>(backend->CreateRoom("Blue Cat"));
    EXPECT_EQ(created.code, "482913");
    EXPECT_EQ(created.name, "Blue Cat");
    EXPECT_EQ(created.error, "");
    EXPECT_FALSE(created.connectivityError);
    EXPECT_FALSE(created.upstreamError);
    EXPECT_EQ(server.Received("/create-room").at(0).formFields,
              (Fields{{"name", "Blue Cat"}, {"userid", UserId::Get()}, {"minorversion", "0.2"}}));

    server.AnswerOnce("/create-room", ScriptedAnswer::Html("<html>Internal error</html>", 500));
    auto failed = RunFor<CreateRoomResponse>(backend->CreateRoom("Blue Cat"));
    EXPECT_EQ(failed.error, "An unknown error has occured");
    EXPECT_FALSE(failed.code.has_value());
    EXPECT_TRUE(failed.upstreamError);
    EXPECT_FALSE(failed.connectivityError);

    // Comes last, as the changed host stays in force for the rest of the test.
    backend->hosts.functionsHost = ClosedHost();
    auto unreachable = RunFor<CreateRoomResponse>(backend->CreateRoom("Blue Cat"));
    EXPECT_EQ(unreachable.error, "An unknown error has occured");
    EXPECT_TRUE(unreachable.connectivityError);
    EXPECT_FALSE(unreachable.upstreamError);
}

TEST_F(BrickServerInterfaceTest, RoomInfoOfAFailedRequestHasErrorAndNoName) {
    server.AnswerOnce("/room-info",
                      ScriptedAnswer::Json(R"({"name":"Blue Cat","brickCount":"1204",)"
                                           R"("ownerIdPrefix":"2b9f6d1e","locked":"False"})"));
    auto info = RunFor<RoomInfoResponse>(backend->RoomInfo("v0.2-482913"));
    EXPECT_TRUE(info.Exists());
    EXPECT_FALSE(info.error);
    EXPECT_EQ(info.brickCount, "1204");
    EXPECT_EQ(info.ownerIdPrefix, "2b9f6d1e");
    EXPECT_EQ(server.Received("/room-info").at(0).formFields, (Fields{{"room", "v0.2-482913"}}));

    // An empty object means that the room does not exist, which is not an error; a failed request
    // has error set and no name either.
    server.AnswerOnce("/room-info", ScriptedAnswer::Json("{}"));
    auto missing = RunFor<RoomInfoResponse>(backend->RoomInfo("v0.2-000000"));
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.error);

    server.AnswerOnce("/room-info", ScriptedAnswer::Html("<html>Service down</html>", 503));
    auto failed = RunFor<RoomInfoResponse>(backend->RoomInfo("v0.2-482913"));
    EXPECT_TRUE(failed.error);
    EXPECT_FALSE(failed.Exists());

    backend->hosts.functionsHost = ClosedHost();
    auto unreachable = RunFor<RoomInfoResponse>(backend->RoomInfo("v0.2-482913"));
    EXPECT_TRUE(unreachable.error);
    EXPECT_FALSE(unreachable.Exists());
}

TEST_F(BrickServerInterfaceTest, ExportFlagsFollowTheExactBody) {
    struct Case {
        ScriptedAnswer answer;
        bool success, rateLimited, emptyRoom;
    };
    // The flags follow the whole body, so "Success!" and a page containing "Success" set none. A
    // dropped connection still yields a record, with all three false.
    const Case cases[] = {
        {ScriptedAnswer::Text("Success"), true, false, false},
        {ScriptedAnswer::Text("Error: Room was exported less than 5 minutes ago"), false, true,
         false},
        {ScriptedAnswer::Text("Error: Room has no bricks"), false, false, true},
        {ScriptedAnswer::Text("Success!"), false, false, false},
        {ScriptedAnswer::Html("<html>Success</html>", 500), false, false, false},
        {ScriptedAnswer::Drop(), false, false, false},
    };
    for (const Case& c : cases) {
        server.AnswerOnce("/begin-export", c.answer);
        auto result = RunFor<StartExportResponse>(backend->StartExport("482913"));
        EXPECT_EQ(result.Success, c.success) << c.answer.body;
        EXPECT_EQ(result.RateLimited, c.rateLimited) << c.answer.body;
        EXPECT_EQ(result.EmptyRoom, c.emptyRoom) << c.answer.body;
    }
    EXPECT_EQ(server.Received("/begin-export").at(0).formFields, (Fields{{"room", "482913"}}));
}

TEST_F(BrickServerInterfaceTest, ExceptionReportNamesTheRoomOrNull) {
    server.Answer("/report-exception", ScriptedAnswer::Text(""));
    // No room has been joined yet, so the room field holds the text "null" instead of being left
    // out.
    Run(backend->SendException("NullReference", "at Brick.Update()", "Exception"));
    const Fields expected{{"room", "null"},
                          {"userid", UserId::Get()},
                          {"version", "0.2.40"},
                          {"condition", "NullReference"},
                          {"stacktrace", "at Brick.Update()"},
                          {"type", "Exception"}};
    EXPECT_EQ(server.Received("/report-exception").at(0).formFields, expected);

    JoinRoom("v0.2-654321");
    Run(backend->SendException("Oops", "", "Error"));
    EXPECT_EQ(server.Received("/report-exception").at(1).Field("room"), "v0.2-654321");
}

// The lookup must return the very component the fixture composed, not just one of the same type.
TEST_F(BrickServerInterfaceTest, GetInstanceFindsTheTaggedObject) {
    EXPECT_EQ(BrickServerInterface::GetInstance(), backend);
}

}  // namespace
}  // namespace tessellon
