// The HTTP server's answers given later through a request's responder.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/log.h"
#include "services/backend/http/http_server.h"
#include "tests/services/backend/http/raw_connection.h"

namespace tessellon {
namespace {

using namespace std::chrono_literals;
using testing::AnswerBody;
using testing::AnswerStatuses;
using testing::RawConnection;

// The empty line closes the head, so several of these strings joined in one Send are pipelined
// requests on a single connection.
std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n";
}

// A server on one worker thread whose handler keeps the responders of "/later" requests
// until the test lets them answer; "/drop" takes its responder and lets it go unanswered,
// "/twice" answers twice.
class LaterServer {
public:
    // The port is known before the serving thread starts, so Port() needs no lock and a test can
    // connect as soon as the constructor returns.
    LaterServer() {
        HttpServerSettings settings;
        settings.ioThreads = 1;
        settings.workerThreads = 1;
        _server = std::make_unique<HttpServer>(settings, [this](HttpRequest& request) {
            if (request.path == "/later") {
                std::lock_guard lock(_mutex);
                // Moving out of the responder leaves its holder in the request still full, so the
                // reset on the next line is what marks it as taken. The tests expect the reply
                // returned after that to be ignored.
                _held.push_back(std::move(*request.responder));
                request.responder.reset();
                _changed.notify_all();
                return HttpReply::Text(200, "never sent");
            }
            if (request.path == "/drop") {
                // Destroys the responder without a call, which has to reach the client as a 500.
                request.responder.reset();
                return HttpReply::Text(200, "never sent");
            }
            if (request.path == "/twice") {
                // A local responder lets both calls go to the same object. The client may see only
                // "first", and the next answer on the connection must belong to the next request.
                HttpResponder respond = std::move(*request.responder);
                request.responder.reset();
                respond(HttpReply::Text(200, "first"));
                respond(HttpReply::Text(200, "second"));
                return HttpReply::Text(200, "never sent");
            }
            if (request.path == "/pieces") {
                // A body of many pieces, some empty, long enough for several writes.
                auto texts = std::make_shared<std::vector<std::string>>();
                // The lengths run from 0 to nearly 4001 and wrap: piece 0 is empty, piece 1 is 13
                // times 'b', and piece 308 has 4004 % 4001 = 3 letters. The test of the pieces
                // builds its expected body with the same formula, so change both together.
                for (int i = 0; i < 400; ++i) {
                    texts->push_back(std::string(static_cast<std::size_t>(i * 13 % 4001),
                                                 static_cast<char>('a' + i % 26)));
                }
                HttpReply reply;
                // The vector is complete before its strings are handed out, since a later
                // push_back could move them to new memory.
                for (const std::string& text : *texts) reply.pieces.push_back(text);
                // Shares ownership of the strings with the reply, so they outlive this handler's
                // own pointer.
                reply.holder = texts;
                return reply;
            }
            return HttpReply::Text(200, "now " + request.path);
        });
        _port = _server->Bind();
        _serving = std::thread([this] { _server->Serve(); });
    }
    // Held requests are answered before the server stops. The thread has to be joined before its
    // member is destroyed, as destroying a joinable std::thread ends the program.
    ~LaterServer() {
        AnswerHeld();
        _server->Stop();
        _serving.join();
    }

    int Port() const { return _port; }
    // The predicate is tested before the first wait too, so requests held earlier count. The
    // result is false when fewer than count are held after 10 seconds.
    bool WaitForHeld(std::size_t count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 10s, [&] { return _held.size() >= count; });
    }
    // Answers the held requests from another thread, the newest first.
    void AnswerHeld() {
        std::vector<HttpResponder> held;
        {
            std::lock_guard lock(_mutex);
            // Takes the whole list under the lock and answers outside it, so the handler can lock
            // the mutex while answers go out.
            held.swap(_held);
        }
        // The lambda is not mutable, so the responders are const inside it and are called as such.
        // The join means that each one has been called when this method returns.
        std::thread([held = std::move(held)] {
            for (auto it = held.rbegin(); it != held.rend(); ++it) {
                (*it)(HttpReply::Text(200, "later"));
            }
        }).join();
    }

private:
    std::unique_ptr<HttpServer> _server;
    std::thread _serving;
    int _port = 0;
    // Guards _held, which the handler fills on a worker thread and the test's thread empties.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<HttpResponder> _held;
};

TEST(HttpServerTest, AnswersGivenLaterHoldNoWorkerAndKeepTheirConnectionsOrder) {
    Log::SetConsoleEnabled(false);
    LaterServer server;
    // Two requests wait for their answers while the server's only worker is free for others.
    RawConnection first(server.Port());
    RawConnection second(server.Port());
    // "/now" could be answered at once but shares its connection with a held request ahead of it,
    // so its answer must wait for that one.
    first.Send(Get("/later") + Get("/now"));
    second.Send(Get("/later"));
    // Both requests must be held before "/other" is sent; otherwise its answer would not show that
    // held requests leave the worker free.
    ASSERT_TRUE(server.WaitForHeld(2));
    RawConnection other(server.Port());
    other.Send(Get("/other"));
    const std::string otherAnswer = other.ReadAnswers(1, 5s);
    EXPECT_EQ(AnswerBody(otherAnswer, 0), "now /other") << otherAnswer;

    server.AnswerHeld();
    const std::string answers = first.ReadAnswers(2);
    EXPECT_EQ(AnswerStatuses(answers), (std::vector<int>{200, 200})) << answers;
    EXPECT_EQ(AnswerBody(answers, 0), "later");
    EXPECT_EQ(AnswerBody(answers, 1), "now /now");
    EXPECT_EQ(AnswerBody(second.ReadAnswers(1), 0), "later");
}

TEST(HttpServerTest, ABodyOfPiecesGoesOutWholeAndInOrder) {
    Log::SetConsoleEnabled(false);
    LaterServer server;
    std::string expected;
    for (int i = 0; i < 400; ++i) {
        expected +=
            std::string(static_cast<std::size_t>(i * 13 % 4001), static_cast<char>('a' + i % 26));
    }
    // The lengths add up to 669308 bytes, against 524288 here.
    ASSERT_GT(expected.size(), 2u * 256 * 1024);  // more than two writes
    RawConnection connection(server.Port());
    connection.Send(Get("/pieces") + Get("/after"));
    const std::string answers = connection.ReadAnswers(2);
    EXPECT_EQ(AnswerStatuses(answers), (std::vector<int>{200, 200}));
    // Compared inside EXPECT_TRUE so that a failure prints the size of the body and not hundreds
    // of kilobytes of text.
    EXPECT_TRUE(AnswerBody(answers, 0) == expected) << AnswerBody(answers, 0).size();
    EXPECT_EQ(AnswerBody(answers, 1), "now /after");
}

TEST(HttpServerTest, AResponderAnswersExactlyOnce) {
    Log::SetConsoleEnabled(false);
    LaterServer server;
    RawConnection connection(server.Port());
    // Dropped unanswered: a 500, not a request left waiting; answered twice: the first.
    connection.Send(Get("/drop") + Get("/twice") + Get("/after"));
    const std::string answers = connection.ReadAnswers(3);
    EXPECT_EQ(AnswerStatuses(answers), (std::vector<int>{500, 200, 200})) << answers;
    EXPECT_EQ(AnswerBody(answers, 1), "first");
    EXPECT_EQ(AnswerBody(answers, 2), "now /after");
    // Asks for a fourth answer that must not come, so this waits the full 200 ms if the connection
    // stays open. The three answers already read are still in the buffer and are counted again.
    EXPECT_EQ(AnswerStatuses(connection.ReadAnswers(4, 200ms)).size(), 3u);  // nothing more
}

}  // namespace
}  // namespace tessellon
