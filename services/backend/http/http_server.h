#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessellon {

// How the HTTP server holds up against clients: time, connection and size limits.
struct HttpServerSettings {
    std::string host = "127.0.0.1";
    int port = 0;         // 0 picks a free port
    std::string tlsCert;  // both set: HTTPS
    std::string tlsKey;
    int ioThreads = 4;       // threads that move bytes; none of them ever waits for a handler
    int workerThreads = 64;  // threads that run handlers, which may wait for the database
    // From a request's first byte (or the connection's opening) to its last byte read; the
    // time a slow client can hold a connection with one request.
    double requestSeconds = 10;
    double keepAliveSeconds = 2;  // an idle connection between two requests
    double writeSeconds = 30;     // each part of an answer must go out within this time
    std::size_t maxBodyBytes = 64 * 1024;
    std::size_t maxHeaderBytes = 16 * 1024;
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 256;
};

struct HttpReply;

// Answers one request later, from any thread: a handler that takes the responder out of its
// request answers through it once (further answers are ignored) and returns at once, its
// return value unsent; no thread waits meanwhile. A responder whose last copy goes without
// having answered answers 500, so that no request is left without an answer.
class HttpResponder {
public:
    using Send = std::function<void(HttpReply)>;
    explicit HttpResponder(Send send);
    void operator()(HttpReply reply) const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// One request, read completely before its handler runs.
struct HttpRequest {
    std::string method;
    std::string path;   // %-decoded
    std::string query;  // as sent, after '?'
    std::string body;
    std::string contentType;
    std::string acceptEncoding;
    std::string remoteAddress;  // the peer's address as text
    std::string forwardedFor;   // every X-Forwarded-For line, in order, joined by commas
    // Set by the server before the handler runs; see HttpResponder.
    std::optional<HttpResponder> responder;
};

// What the server sends back: a status, a content type, extra header lines, and the body from
// one of three places.
struct HttpReply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set: the body is `view`, or when there are any, `pieces` one after another, which
    // `holder` keeps alive (a shared answer, never copied).
    std::shared_ptr<const void> holder;
    std::string_view view;
    std::vector<std::string_view> pieces;
    // Set: the body is streamed from this file.
    std::filesystem::path file;

    static HttpReply Text(int status, std::string body) {
        HttpReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
};

// An event-driven HTTP/1.1 server: a few I/O threads serve every connection (an idle or slow
// one costs a little memory, never a thread), complete requests go to a pool of worker threads
// that run the handler, and answers go out in the order their requests came, also when a
// client pipelines them. What it refuses by itself, with a one-line text: a request that is
// malformed, has two different Content-Length headers (400), headers or a body beyond their
// limits (431, 413), or a multipart body (415). A request not complete within requestSeconds
// ends its connection; an address over its connection limit, or any client over the total,
// is answered 503 and closed at once. The listener is bound exclusively: a second server on a
// port already in use fails to start.
class HttpServer {
public:
    // Runs on a worker thread; may block. An exception becomes a 500 answer and a log line.
    using Handler = std::function<HttpReply(HttpRequest& request)>;
    // Told of every request or connection the server refuses itself; called on I/O threads.
    using RefusalListener =
        std::function<void(std::string_view method, std::string_view path, std::string_view address,
                           int status, std::string_view reason)>;

    // Says which requests the handler answers without ever waiting (no database, no lock held
    // for long); those run on the I/O thread itself, without the hop to a worker and back.
    using InlineFilter = std::function<bool(const HttpRequest& request)>;

    // Throws std::runtime_error when the TLS files cannot be loaded.
    HttpServer(HttpServerSettings settings, Handler handler, RefusalListener refusals = {},
               InlineFilter runsInline = {});
    // Stops, if still serving, and waits for the threads.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the listener; returns the port. Throws std::runtime_error naming the address when
    // it cannot be bound (in use or not available).
    int Bind();
    bool Tls() const;
    // Serves until Stop(); requests already being read, run or answered are finished first.
    void Serve();
    // Callable from any thread, also before Serve(): stops taking connections and closes the
    // idle ones.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The text of a %-escaped path; none when an escape is malformed or decodes to a zero byte.
std::optional<std::string> DecodePath(std::string_view path);

}  // namespace tessellon
