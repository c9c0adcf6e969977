/*
 * Runs the client against a scripted server and checks what each side sees: the request as it
 * arrived, and the result, status, body and error that come back. A typical test scripts an answer
 * for a path, starts a request, then steps scene frames until the request is done. Two clocks
 * matter: time-outs follow the scene's stepped time, while the server and the network need real
 * time, so the stepping loops sleep a little in every round. Further tests cover readers on a
 * worker thread, a sequence awaiting a request, and a client that goes away first.
 */
#include "platform/http/http_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "tests/platform/http/scripted_http_server.h"

namespace tessellon {
namespace {

using testing::ReceivedRequest;
using testing::ScriptedAnswer;
using testing::ScriptedHttpServer;

using testing::ClosedPort;

class HttpClientTest : public ::testing::Test {
protected:
    static constexpr float FrameTime = 1.0f / 60.0f;

    // The raised limit lets tests step whole seconds in one frame and have them counted in full.
    // client is bound from scene, so it has to be declared after it.
    HttpClientTest() : client(HttpClient::For(scene)) { scene.SetMaximumDeltaTime(5.0f); }

    // Steps frames (each a little real time for the server) until the condition holds; false
    // after 10 s of real time.
    bool StepUntil(const std::function<bool()>& condition, float frameTime = FrameTime) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // Stepped time can run faster than real time here: a 10 s time-out takes 600 frames of
            // 1/60 s, which with the sleep is no less than 0.3 s of real time for the server to
            // answer. Without the sleep the frames could use up a time-out before any answer
            // arrives.
            scene.Frame(frameTime);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    bool StepUntilDone(const HttpRequest& request) {
        return StepUntil([&] { return request.isDone(); });
    }

    // The server goes last, after the client has closed its connections.
    ScriptedHttpServer server;
    // Built before the scene and destroyed after it, so it is still there for messages from the
    // scene's teardown.
    LogCapture log;
    Scene scene;
    HttpClient& client;
};

TEST_F(HttpClientTest, GetSendsTheQueryEncodedAndInOrder) {
    server.Answer("/fetch-bricks", ScriptedAnswer::Json(R"({"bricks":[]})"));
    // Reserved characters inside values must be escaped: a bare & in room would start a new field
    // at the server, and a bare + may be read as a space. ü becomes its two UTF-8 bytes, %C3%BC.
    HttpForm query{{"room", "v0.2-12 34&x=1"}, {"userid", "abc"}, {"a", "ü/+"}};
    HttpRequest request = client.Get(server.url() + "/fetch-bricks", query);
    ASSERT_TRUE(StepUntilDone(request));

    EXPECT_EQ(request.result(), HttpResult::Success);
    EXPECT_EQ(request.responseCode(), 200);
    EXPECT_EQ(request.text(), R"({"bricks":[]})");
    const auto received = server.Received("/fetch-bricks");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].rawQuery, "room=v0.2-12%2034%26x%3D1&userid=abc&a=%C3%BC%2F%2B");
    const ReceivedRequest::Fields expected{
        {"room", "v0.2-12 34&x=1"}, {"userid", "abc"}, {"a", "ü/+"}};
    EXPECT_EQ(received[0].queryFields, expected);
}

TEST_F(HttpClientTest, GetWithoutQueryHasNoQuestionMark) {
    server.Answer("/plain", ScriptedAnswer::Text("ok"));
    HttpRequest request = client.Get(server.url() + "/plain");
    ASSERT_TRUE(StepUntilDone(request));
    EXPECT_EQ(request.text(), "ok");
    EXPECT_EQ(server.Received("/plain").at(0).rawQuery, "");
}

TEST_F(HttpClientTest, PostSendsAUrlEncodedFormWithFieldsInOrder) {
    server.Answer("/brick-submit2", ScriptedAnswer::Text("done"));
    HttpForm form;
    form.AddField("posx", "-0.1");
    form.AddField("type", "4x2");
    // This value holds the separators of the form encoding itself, a percent sign, quotes and a
    // line break. The empty field after it must arrive as a field too.
    form.AddField("nickname", "Anna & Bo = 100% \"cool\"\n");
    form.AddField("empty", "");
    form.AddField("color", "-14902533");
    HttpRequest request = client.PostForm(server.url() + "/brick-submit2", form, 15);
    ASSERT_TRUE(StepUntilDone(request));

    EXPECT_EQ(request.result(), HttpResult::Success);
    EXPECT_EQ(request.text(), "done");
    const auto received = server.Received("/brick-submit2");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(received[0].formFields, form.fields());
}

TEST(PercentEncodeTest, KeepsOnlyUnreservedCharacters) {
    // The last case gives its length of 2, since a literal taken as a C string would end at the
    // zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"AZaz09-._~", "AZaz09-._~"},
        {" ", "%20"},    {"+&=?#/%", "%2B%26%3D%3F%23%2F%25"},
        {"é", "%C3%A9"}, {std::string("\0\x7f", 2), "%00%7F"},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(PercentEncode(text), encoded) << text;
}

TEST_F(HttpClientTest, ErrorStatusIsAnHttpErrorAndKeepsItsBody) {
    struct Case {
        int status;
        HttpResult result;
    };
    // The border between success and error lies between 399 and 400.
    const Case cases[] = {{200, HttpResult::Success},   {204, HttpResult::Success},
                          {399, HttpResult::Success},   {400, HttpResult::HttpError},
                          {404, HttpResult::HttpError}, {500, HttpResult::HttpError},
                          {503, HttpResult::HttpError}};
    for (const Case& c : cases) {
        // A 204 carries no body, so none is scripted or expected.
        const std::string body = c.status == 204 ? "" : "<html>status " + std::to_string(c.status);
        // Each round scripts the same path for one answer only, so no status is left over for the
        // next round.
        server.AnswerOnce("/status", ScriptedAnswer::Html(body, c.status));
        HttpRequest request = client.PostForm(server.url() + "/status", {{"a", "b"}}, 10);
        ASSERT_TRUE(StepUntilDone(request));
        EXPECT_EQ(request.result(), c.result) << c.status;
        EXPECT_EQ(request.responseCode(), c.status);
        EXPECT_EQ(request.text(), body);
        // The error text tells of transport failures; a status of 400 or more leaves it empty.
        EXPECT_EQ(request.error(), "");
    }
}

TEST_F(HttpClientTest, RefusedConnectionIsANetworkError) {
    const ClosedPort closed;
    HttpRequest request =
        client.Get(closed.url() + "/api/rooms/ping", {{"user_id", "u"}, {"token", "s3cret"}});
    ASSERT_TRUE(StepUntilDone(request));
    EXPECT_EQ(request.result(), HttpResult::NetworkError);
    // 0 stands for no HTTP answer at all, which sets this case apart from an error status.
    EXPECT_EQ(request.responseCode(), 0);
    EXPECT_EQ(request.text(), "");
    EXPECT_NE(request.error(), "");
    // The log tells which request failed and curl's reason, and nothing of the query.
    EXPECT_EQ(log.Count(LogLevel::Warning,
                        "HTTP GET " + closed.url() + "/api/rooms/ping failed: " + request.error()),
              1);
    EXPECT_FALSE(log.Contains("s3cret"));
}

// The tests' closed port cannot be handed to anything else while it is kept, so nothing can
// start answering on it halfway through a test.
TEST(ClosedPortTest, NoSocketGetsThePortWhileItIsKept) {
    const ClosedPort closed;
    // Binding to port 0 asks the system for any free port and would succeed, so the port must be a
    // real one before the loop.
    ASSERT_GT(closed.port(), 0);
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const int fd = ::socket(AF_INET, type, 0);
        // Both reuse options are on, so a holder that allowed sharing could let bind through; a
        // refusal shows that it does not.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(closed.port()));
        EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
            << (type == SOCK_STREAM ? "TCP" : "UDP");
        ::close(fd);
    }
}

TEST_F(HttpClientTest, DroppedConnectionIsANetworkErrorWithoutAPartialBody) {
    server.Answer("/fetch-bricks", ScriptedAnswer::Drop());
    HttpRequest request = client.Get(server.url() + "/fetch-bricks", {}, 45);
    ASSERT_TRUE(StepUntilDone(request));
    EXPECT_EQ(request.result(), HttpResult::NetworkError);
    EXPECT_EQ(request.text(), "");
}

TEST_F(HttpClientTest, UnsupportedSchemeIsANetworkErrorAndFetchesNothing) {
    HttpRequest request = client.Get("file:///etc/passwd");
    ASSERT_TRUE(StepUntilDone(request));
    EXPECT_EQ(request.result(), HttpResult::NetworkError);
    EXPECT_EQ(request.text(), "");
}

TEST_F(HttpClientTest, TimeOutCountsSteppedTimeFromTheStart) {
    server.Answer("/hang", ScriptedAnswer::Hang());
    scene.RunFrames(3, 1.0f);  // the clock is not at zero when the request starts
    HttpRequest tenSeconds = client.PostForm(server.url() + "/hang", {}, 10);
    HttpRequest never = client.PostForm(server.url() + "/hang", {});

    for (int i = 0; i < 99; ++i) scene.Frame(0.1f);  // 9.9 s
    EXPECT_FALSE(tenSeconds.isDone());
    ASSERT_TRUE(StepUntilDone(tenSeconds));
    // Started at 3 s with a limit of 10 s, the request ends near 13 s; counted from the scene's
    // start it would have ended after 7 s already.
    EXPECT_NEAR(scene.time().realtimeSinceStartup, 13.0, 0.2);
    EXPECT_EQ(tenSeconds.result(), HttpResult::NetworkError);
    EXPECT_NE(tenSeconds.error(), "");
    EXPECT_EQ(
        log.Count(LogLevel::Warning, "HTTP POST " + server.url() + "/hang failed: Request timeout"),
        1);

    scene.RunFrames(120, 1.0f);
    EXPECT_FALSE(never.isDone()) << "a request without a time-out waits as long as it takes";
    EXPECT_EQ(client.inFlight(), 1u);
}

// Off the main thread: the reader runs on the worker, once an answer is in, and what it took or
// wrote is the main thread's when the request is done; a failure is the same as Get's.
TEST_F(HttpClientTest, OffMainThreadReaderRunsOnTheWorkerOnAnAnswer) {
    const ClosedPort closed;
    server.Answer("/room", ScriptedAnswer::Json(R"({"bricks":[1,2]})"));
    server.Answer("/gone", ScriptedAnswer::Text("no room", 404));
    server.Answer("/drop", ScriptedAnswer::Drop());
    struct Case {
        std::string url;
        HttpResult result;
        bool read;
        std::string text;  // what the request keeps: the reader takes a success's body
    };
    const Case cases[] = {{server.url() + "/room", HttpResult::Success, true, ""},
                          {server.url() + "/gone", HttpResult::HttpError, true, "no room"},
                          {server.url() + "/drop", HttpResult::NetworkError, false, ""},
                          {closed.url() + "/room", HttpResult::NetworkError, false, ""}};
    for (const Case& c : cases) {
        struct Seen {
            std::thread::id thread;
            std::string body;
            bool ran = false;
        };
        // Shared, so the reader's copy stays valid however long the worker keeps it. The plain
        // fields need no lock because the test reads them only after isDone().
        auto seen = std::make_shared<Seen>();
        HttpRequest request = client.GetOffMainThread(c.url, {{"room", "v0.2-1"}}, 10,
                                                      [seen](HttpRequestState& state) {
                                                          seen->ran = true;
                                                          seen->thread = std::this_thread::get_id();
                                                          // An error's body is left in place, which is why
                                                          // text() still gives "no room" for the 404.
                                                          if (state.result == HttpResult::Success) {
                                                              seen->body = std::move(state.body);
                                                              // A moved-from string has an unspecified value;
                                                              // clearing it makes text() dependably empty.
                                                              state.body.clear();
                                                          }
                                                      });
        ASSERT_TRUE(StepUntilDone(request)) << c.url;
        EXPECT_EQ(request.result(), c.result) << c.url;
        EXPECT_EQ(request.text(), c.text) << c.url;
        EXPECT_EQ(seen->ran, c.read) << c.url;
        if (seen->ran) EXPECT_NE(seen->thread, std::this_thread::get_id()) << c.url;
        if (c.result == HttpResult::Success) EXPECT_EQ(seen->body, R"({"bricks":[1,2]})");
        EXPECT_EQ(client.inFlight(), 0u);
    }
    EXPECT_EQ(server.Received("/room").at(0).rawQuery, "room=v0.2-1");
    EXPECT_EQ(log.Count(LogLevel::Warning, "HTTP GET " + closed.url() + "/room failed: "), 1);
}

TEST_F(HttpClientTest, OffMainThreadTimeOutCompletesAtOnceAndDropsTheLateAnswer) {
    server.Answer("/hang", ScriptedAnswer::Hang());
    // Atomic because a worker could still store while the main thread loads, and shared so that
    // the reader never writes to a dead local.
    auto read = std::make_shared<std::atomic<bool>>(false);
    HttpRequest request = client.GetOffMainThread(server.url() + "/hang", {}, 10,
                                                  [read](HttpRequestState&) { read->store(true); });
    for (int i = 0; i < 99; ++i) scene.Frame(0.1f);  // 9.9 s
    EXPECT_FALSE(request.isDone());
    EXPECT_EQ(client.inFlight(), 1u);
    ASSERT_TRUE(StepUntilDone(request));
    EXPECT_NEAR(scene.time().realtimeSinceStartup, 10.0, 0.2);
    EXPECT_EQ(request.result(), HttpResult::NetworkError);
    EXPECT_EQ(request.error(), "Request timeout");
    EXPECT_EQ(client.inFlight(), 0u);
    scene.RunFrames(10, 0.1f);
    EXPECT_FALSE(read->load());
    EXPECT_EQ(
        log.Count(LogLevel::Warning, "HTTP GET " + server.url() + "/hang failed: Request timeout"),
        1);
}

TEST_F(HttpClientTest, ManyRequestsInFlightEachGetTheirOwnAnswer) {
    server.Answer("/echo", [](const ReceivedRequest& request) {
        return ScriptedAnswer::Text("answer " + request.Field("i"));
    });
    server.Answer("/hang", ScriptedAnswer::Hang());
    // Started first, so a client that served requests one after another would never get to the
    // other 40. It also makes the count below 40 + 1 = 41.
    HttpRequest stuck = client.PostForm(server.url() + "/hang", {});
    std::vector<HttpRequest> requests;
    for (int i = 0; i < 40; ++i)
        requests.push_back(client.PostForm(server.url() + "/echo", {{"i", std::to_string(i)}}));
    EXPECT_EQ(client.inFlight(), 41u);

    ASSERT_TRUE(StepUntil([&] {
        return std::all_of(requests.begin(), requests.end(),
                           [](const HttpRequest& r) { return r.isDone(); });
    }));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(requests[i].text(), "answer " + std::to_string(i));
    EXPECT_FALSE(stuck.isDone()) << "a hanging request holds up no other";
}

TEST_F(HttpClientTest, AnswerLargerThanTheLimitIsANetworkError) {
    Scene small;
    // The fixture's scene already has a client with its own options, so this limit needs a
    // separate scene. 1000 is the largest body allowed: exactly 1000 bytes pass, 5000 do not.
    HttpClient& limited = small.AddSystem<HttpClient>(small, HttpClientOptions{{}, 1000, 8});
    server.Answer("/big", ScriptedAnswer::Text(std::string(5000, 'x')));
    server.Answer("/fits", ScriptedAnswer::Text(std::string(1000, 'y')));
    HttpRequest big = limited.Get(server.url() + "/big");
    HttpRequest fits = limited.Get(server.url() + "/fits");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // StepUntil steps the fixture's scene, which would not move this client's requests on, hence a
    // separate loop with the same 10 s bound.
    while ((!big.isDone() || !fits.isDone()) && std::chrono::steady_clock::now() < limit) {
        small.Frame(FrameTime);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(big.result(), HttpResult::NetworkError);
    EXPECT_EQ(big.text(), "");
    EXPECT_EQ(fits.result(), HttpResult::Success);
    EXPECT_EQ(fits.text().size(), 1000u);
}

// Awaits one request and notes the frame in which the sequence went on.
class Awaiter : public Component {
public:
    HttpRequest request;
    // -1 means not resumed yet; real frame counts start at 0.
    int64_t resumedFrame = -1;
    std::string body;

    Sequence Run(HttpRequest r) {
        // Stored before the first wait, so the test can read request as soon as StartSequence
        // returns. r is taken by value and lives in the coroutine frame across the wait.
        request = r;
        co_await r;
        resumedFrame = time().frameCount;
        body = r.text();
    }
};

TEST_F(HttpClientTest, SequenceResumesInTheFrameTheRequestCompletes) {
    server.Answer("/room-info", ScriptedAnswer::Json(R"({"name":"Blue Cat"})"));
    GameObject* object = scene.CreateGameObject("awaiter");
    auto* awaiter = object->AddComponent<Awaiter>();
    scene.Frame(FrameTime);
    awaiter->StartSequence(awaiter->Run(client.PostForm(server.url() + "/room-info", {}, 15)));

    int64_t doneFrame = -1;
    ASSERT_TRUE(StepUntil([&] {
        // Checked after every frame, this catches the first frame in which the request is done,
        // and stepping stops right there. A sequence that resumed one frame late would still show
        // -1 in the check below.
        if (doneFrame < 0 && awaiter->request.isDone()) doneFrame = scene.time().frameCount;
        return doneFrame >= 0;
    }));
    EXPECT_EQ(awaiter->resumedFrame, doneFrame);
    EXPECT_EQ(awaiter->body, R"({"name":"Blue Cat"})");
}

TEST(HttpClientLifetimeTest, RequestsOutliveTheClientAsNetworkErrors) {
    ScriptedHttpServer server;
    server.Answer("/hang", ScriptedAnswer::Hang());
    // Declared outside the block, so the handle outlives scene and client. The block's end must
    // settle the hanging request as a network error rather than leave it open.
    HttpRequest request;
    {
        Scene scene;
        request = HttpClient::For(scene).PostForm(server.url() + "/hang", {});
        scene.Frame(0.1f);
        EXPECT_FALSE(request.isDone());
    }
    EXPECT_EQ(request.result(), HttpResult::NetworkError);
    // A handle that was never given a request answers as a network error as well, so callers need
    // no separate check for it.
    EXPECT_TRUE(HttpRequest().IsNetworkError());
}

}  // namespace
}  // namespace tessellon
