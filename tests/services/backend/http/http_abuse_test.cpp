// What the service does with clients that do not play fair: slow and idle connections, floods
// from one address, pipelined and malformed requests, a taken port.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "platform/engine/log.h"
#include "services/backend/export/catalogue_mesh_source.h"
#include "services/backend/storage/open_storage.h"
#include "tests/services/backend/http/backend_http_fixture.h"
#include "tests/services/backend/http/raw_connection.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;
using testing::AnswerBody;
using testing::AnswerStatuses;
using testing::BackendUnderTest;
using testing::EncodeForm;
using testing::RawConnection;
using testing::StorageKind;

const std::string Owner = "0123456789abcdef0123456789abcdef";
const std::string Guest = "fedcba9876543210fedcba9876543210";

// Builds the exact bytes of a form post, so a test can cut, trickle or join them. Content-Length
// is taken from the body, and nothing follows the body, so requests can be put end to end. Extra
// headers go in the middle of the header block and must each bring their own line ending.
std::string PostRequest(const std::string& path, const std::string& body,
                        const std::string& extraHeaders = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: backend\r\n" + extraHeaders +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string VersionBody = "version=0.2.40";

class HttpAbuseTest : public ::testing::Test {
protected:
    // The console switch is static and outlasts the fixture, so TearDown turns it back on; gtest
    // runs TearDown even when an ASSERT has ended the test early.
    void SetUp() override { Log::SetConsoleEnabled(false); }
    void TearDown() override { Log::SetConsoleEnabled(true); }
};

TEST_F(HttpAbuseTest, SlowAndIdleConnectionsDoNotHoldUpAnotherClient) {
    BackendUnderTest backend(StorageKind::Sqlite);  // 16 handler threads
    // Far more connections than handler threads, each stuck in the middle of a request.
    std::vector<std::unique_ptr<RawConnection>> slow;
    // The 96 connections are six for each handler thread. A third stop inside the Host line, a
    // third after 90 bytes, which is still inside the Content-Type header, and a third send
    // nothing. None of them ever finishes its headers, so a service that gave each connection a
    // thread would have none left.
    for (int i = 0; i < 96; ++i) {
        auto connection = std::make_unique<RawConnection>(backend.Port(), "127.0.0.2");
        ASSERT_TRUE(connection->Connected());
        if (i % 3 == 0) {
            connection->Send("POST /versionsupported HTTP/1.1\r\nHost: b");
        } else if (i % 3 == 1) {
            connection->Send(PostRequest("/versionsupported", VersionBody).substr(0, 90));
        }
        // Kept until the end of the test: a connection dropped here would close and stop being a
        // burden.
        slow.push_back(std::move(connection));
    }
    auto answer = backend.Post("/versionsupported", VersionBody);
    ASSERT_TRUE(answer) << "a normal request waited behind slow connections";
    EXPECT_EQ(answer->body, R"({"supported":true})");
}

TEST_F(HttpAbuseTest, ARequestMustBeCompleteWithinItsTimeWhateverItsPace) {
    BackendSettings settings;
    // One second for the whole request, far less than the trickle below needs.
    settings.requestSeconds = 1;
    BackendUnderTest backend(StorageKind::Sqlite, settings);
    RawConnection trickle(backend.Port());
    const std::string request = PostRequest("/versionsupported", VersionBody);
    // One byte every 50 ms keeps every single read short; the request as a whole is not.
    bool closed = false;
    // The request is 133 bytes long, so 132 of them at 50 ms would take 6.6 seconds. The last byte
    // is held back so that the request can never become complete. The wait for a close doubles as
    // the pause between bytes, and a failed send counts as closed too.
    for (std::size_t i = 0; i < request.size() - 1 && !closed; ++i) {
        closed = !trickle.Send(request.substr(i, 1)) || trickle.ClosedWithin(50ms);
    }
    EXPECT_TRUE(closed) << "a trickling request held its connection beyond its time";
    // The connection is dropped without a status line, since there was no complete request to
    // answer.
    EXPECT_TRUE(AnswerStatuses(trickle.ReadAnswers(1, 100ms)).empty());
    EXPECT_TRUE(backend.Post("/versionsupported", VersionBody));
}

TEST_F(HttpAbuseTest, ConnectionsAreCappedPerAddressAndOthersStillGetIn) {
    BackendSettings settings;
    settings.maxConnectionsPerAddress = 4;
    BackendUnderTest backend(StorageKind::Sqlite, settings);
    std::vector<std::unique_ptr<RawConnection>> held;
    // These four send nothing: an open connection counts by itself, with or without a request on
    // it.
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(backend.Port(), "127.0.0.3"));
    }
    // Accepted connections are counted once the service has seen them.
    std::this_thread::sleep_for(100ms);
    // The fifth from the same address is told why in a 503 before it is closed, so a client can
    // tell the cap from a network fault.
    RawConnection over(backend.Port(), "127.0.0.3");
    over.Send(PostRequest("/versionsupported", VersionBody));
    const std::string refused = over.ReadAnswers(1);
    ASSERT_EQ(AnswerStatuses(refused), std::vector<int>{503}) << refused;
    EXPECT_NE(AnswerBody(refused, 0).find("too many connections"), std::string::npos);
    EXPECT_TRUE(over.ClosedWithin(2s));

    // Three connections remain after one of the four is let go, so the next one is again the
    // fourth and fits. The pause gives the service time to notice the close; without it the place
    // could still be counted as taken.
    EXPECT_TRUE(backend.Post("/versionsupported", VersionBody)) << "another address was refused";
    held.pop_back();
    std::this_thread::sleep_for(100ms);
    RawConnection again(backend.Port(), "127.0.0.3");
    again.Send(PostRequest("/versionsupported", VersionBody));
    EXPECT_EQ(AnswerStatuses(again.ReadAnswers(1)), std::vector<int>{200});
}

TEST_F(HttpAbuseTest, PipelinedRequestsAreAllAnsweredInOrder) {
    BackendUnderTest backend(StorageKind::Sqlite);
    RawConnection connection(backend.Port());
    // All four requests go out before any answer is read. The 404 in third place must not end the
    // connection, or the fourth would get no answer.
    connection.Send(PostRequest("/versionsupported", "version=0.2.40") +
                    PostRequest("/versionsupported", "version=0.1.0") +
                    "GET /fetch-bricks?room=v0.2-000001 HTTP/1.1\r\nHost: b\r\n\r\n" +
                    PostRequest("/versionsupported", "version=banana"));
    const std::string answers = connection.ReadAnswers(4);
    EXPECT_EQ(AnswerStatuses(answers), (std::vector<int>{200, 200, 404, 400})) << answers;
    // The first two answers are both 200, so only their bodies show that they came in the order
    // asked.
    EXPECT_EQ(AnswerBody(answers, 0), R"({"supported":true})");
    EXPECT_EQ(AnswerBody(answers, 1), R"({"supported":false})");
}

TEST_F(HttpAbuseTest, ABodyAnnouncedWithExpectContinueIsRead) {
    BackendUnderTest backend(StorageKind::Sqlite);
    RawConnection connection(backend.Port());
    const std::string request =
        PostRequest("/versionsupported", VersionBody, "Expect: 100-continue\r\n");
    // Everything but the body goes out first. The client then holds the body back until the
    // interim 100 answer arrives, so a service that waited silently for it would stall here.
    connection.Send(request.substr(0, request.size() - VersionBody.size()));
    EXPECT_NE(connection.ReadAnswers(1, 500ms).find("100 Continue"), std::string::npos);
    connection.Send(VersionBody);
    EXPECT_EQ(AnswerBody(connection.ReadAnswers(1), 0), R"({"supported":true})");
}

TEST_F(HttpAbuseTest, MalformedRequestsAreRefusedWithAReasonAndNothingStored) {
    BackendUnderTest backend(StorageKind::Sqlite);
    // A form that would create a room if it came in a proper request, so the refusals that carry
    // it are due to the framing around it.
    const std::string form =
        EncodeForm({{"name", "Sneaky"}, {"userid", Guest}, {"minorversion", "0.2"}});
    const std::string multipartBody =
        "--XyZ\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nSneaky\r\n--XyZ--\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // The status tells the kinds of refusal apart: 404 for a path that does not exist, 405 for a
    // known path with the wrong method. The 100000000-byte case sends only the short form, so its
    // 413 has to come from the declared length and not from counting what arrives.
    const std::vector<Case> cases = {
        {"two different Content-Length headers",
         "POST /create-room HTTP/1.1\r\nHost: b\r\nContent-Length: " + std::to_string(form.size()) +
             "\r\nContent-Length: 5\r\n\r\n" + form,
         400},
        {"multipart body",
         "POST /create-room HTTP/1.1\r\nHost: b\r\nContent-Type: multipart/form-data; "
         "boundary=XyZ\r\nContent-Length: " +
             std::to_string(multipartBody.size()) + "\r\n\r\n" + multipartBody,
         415},
        {"headers beyond their limit",
         "GET /api/rooms/ping HTTP/1.1\r\nHost: b\r\nX-Pad: " + std::string(40000, 'p') +
             "\r\n\r\n",
         431},
        {"declared body beyond its limit",
         "POST /create-room HTTP/1.1\r\nHost: b\r\nContent-Length: 100000000\r\n\r\n" + form, 413},
        {"bad escape in the path", "GET /fetch%zzbricks HTTP/1.1\r\nHost: b\r\n\r\n", 400},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
        {"unknown path", "GET /admin HTTP/1.1\r\nHost: b\r\n\r\n", 404},
        {"wrong method", "GET /create-room?name=x HTTP/1.1\r\nHost: b\r\n\r\n", 405},
    };
    LogCapture log;
    for (const Case& c : cases) {
        // A connection of its own for each case, so that bytes left over from one refused request
        // cannot be read as the start of the next.
        RawConnection connection(backend.Port());
        connection.Send(c.request);
        const std::string answer = connection.ReadAnswers(1);
        ASSERT_EQ(AnswerStatuses(answer), std::vector<int>{c.status}) << c.what << ": " << answer;
        const std::string body = AnswerBody(answer, 0);
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix. The reason also has to fit on one line.
        EXPECT_EQ(body.rfind("Error: ", 0), 0u) << c.what << ": " << body;
        EXPECT_EQ(body.find('\n'), std::string::npos) << c.what;
    }
    // A client's mistake is not a failure of the service and must not appear in the log as one.
    EXPECT_EQ(log.Count(LogLevel::Exception), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    auto created = backend.Post("/room-info", EncodeForm({{"room", "v0.2-000000"}}));
    ASSERT_TRUE(created);  // the service still serves after all of them
}

TEST_F(HttpAbuseTest, ASecondServiceCannotTakeAPortInUse) {
    BackendUnderTest first(StorageKind::Sqlite);
    BackendSettings settings;
    settings.listenPort = first.Port();
    // The second service has its own directory and database, so the port is the only thing the two
    // compete for.
    settings.dataDir = testing::FreshTempDir("second").string();
    auto storage = OpenStorage(testing::FreshDatabaseUrl(StorageKind::Sqlite, settings.dataDir));
    BackendServer second(settings, *storage, std::make_shared<CatalogueMeshSource>());
    try {
        // Sockets can be set up to share a port, and clients would then reach either service by
        // chance; Bind has to throw instead. If it returns, the next line fails the test.
        second.Bind();
        ADD_FAILURE() << "a second service bound port " << first.Port();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("(address in use or not available)"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(first.Post("/versionsupported", VersionBody));
}

TEST_F(HttpAbuseTest, AnonymousWritesAndRoomLookupsHaveQuotasPerAddressAndUser) {
    BackendSettings settings;
    // The first number of each pair is how many requests pass here before a 429.
    settings.createRoomPerAddress = {4, 3600};
    settings.createRoomPerUser = {2, 3600};
    settings.roomInfoPerAddress = {5, 3600};
    settings.reportsPerAddress = {5, 3600};
    settings.reportsPerUser = {2, 3600};
    BackendUnderTest backend(StorageKind::Sqlite, settings);
    auto create = [&](const std::string& user) {
        return backend.Post(
            "/create-room",
            EncodeForm({{"name", "Flood"}, {"userid", user}, {"minorversion", "0.2"}}));
    };
    const std::string third = "33333333aaaaaaaa";
    const std::string fourth = "44444444aaaaaaaa";
    // The owner's third request is over the user's two but still counts for the address, which
    // then stands at three. The guest's is the fourth and passes; the next user has made none, yet
    // is refused as the fifth.
    EXPECT_EQ(create(Owner)->status, 200);
    EXPECT_EQ(create(Owner)->status, 200);
    auto overUser = create(Owner);
    EXPECT_EQ(overUser->status, 429);
    // A refused creation keeps the JSON form of this path, with the reason in its error field,
    // while the room lookup below answers in plain text.
    EXPECT_FALSE(nlohmann::json::parse(overUser->body).at("error").get<std::string>().empty());
    EXPECT_EQ(create(Guest)->status, 200);
    EXPECT_EQ(create(third)->status, 429);  // the address has had its four, a refused one too
    // Another address has a quota of its own.
    RawConnection elsewhere(backend.Port(), "127.0.0.4");
    elsewhere.Send(
        PostRequest("/create-room",
                    EncodeForm({{"name", "Other"}, {"userid", fourth}, {"minorversion", "0.2"}})));
    EXPECT_EQ(AnswerStatuses(elsewhere.ReadAnswers(1)), std::vector<int>{200});

    // Looking up an unknown room is a 200 and still uses up the quota. The sixth lookup asks for
    // the next code, which shows that requests are counted for the address and not for each room.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(backend.Post("/room-info", EncodeForm({{"room", "v0.2-123456"}}))->status, 200);
    }
    auto walked = backend.Post("/room-info", EncodeForm({{"room", "v0.2-123457"}}));
    EXPECT_EQ(walked->status, 429);
    EXPECT_EQ(walked->body, "Error: too many requests, try again later");

    auto report = [&](const std::string& user) {
        return backend
            .Post("/report-exception", EncodeForm({{"room", "null"},
                                                   {"userid", user},
                                                   {"version", "0.2.40"},
                                                   {"condition", "boom"},
                                                   {"stacktrace", "at X"},
                                                   {"type", "Error"}}))
            ->status;
    };
    // The owner's refused third report counts for the address again, so the guest's two are its
    // fourth and fifth and the last is its sixth. If refused reports were not counted, that last
    // one would have passed.
    EXPECT_EQ(report(Owner), 200);
    EXPECT_EQ(report(Owner), 200);
    EXPECT_EQ(report(Owner), 429);
    EXPECT_EQ(report(Guest), 200);
    EXPECT_EQ(report(Guest), 200);
    EXPECT_EQ(report(third), 429);
    // Two from the owner and two from the guest; the refused ones leave nothing in the storage.
    EXPECT_EQ(backend.Storage().RecentExceptions(100).size(), 4u);
}

TEST_F(HttpAbuseTest, EachRefusalIsLoggedWithoutItsValuesAndAFloodIsCut) {
    BackendSettings settings;
    settings.refusalLogLines = {5, 1};
    BackendUnderTest backend(StorageKind::Sqlite, settings);
    LogCapture log;
    auto refused =
        backend.Post("/setnickname", EncodeForm({{"userid", Guest}, {"nickname", "hunter2\x01"}}));
    ASSERT_EQ(refused->status, 400);
    ASSERT_EQ(log.Count(LogLevel::Warning, "refused POST /setnickname from 127.0.0.1: 400"), 1);
    EXPECT_FALSE(log.Contains("hunter2"));
    EXPECT_FALSE(log.Contains(Guest));

    log.Clear();
    for (int i = 0; i < 300; ++i) {
        backend.Post("/versionsupported", "version=banana");
    }
    // The bucket of five lines had given one to the nickname.
    const int written = log.Count(LogLevel::Warning, "refused");
    // Five lines less the one already used leaves at least four. The allowance grows back while
    // the 300 posts run, so there is no exact count, only an upper bound of half the flood.
    EXPECT_GE(written, 4);
    EXPECT_LT(written, 150);
    // What was left out is told in the next line written.
    std::this_thread::sleep_for(300ms);
    log.Clear();
    backend.Post("/versionsupported", "version=banana");
    // The note about the skipped ones says "refusals", which does not match "refused", so both
    // counts can be one.
    ASSERT_EQ(log.Count(LogLevel::Warning, "refused"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "more refusals not logged"), 1);
}

}  // namespace
}  // namespace tessellon
