/*
 * Runs an HTTP/1.1 server, plain or TLS, on a few event loops with one thread each and a pool of
 * workers for the handlers. The first loop accepts connections and deals them out in turn; a
 * session then reads a request, hands it to the handler and writes the reply on its own loop, and
 * starts again if the connection is kept. Replies come back through a responder that posts to that
 * loop, so session state needs no lock. Stop() closes the listener and idle sessions, and Serve()
 * returns when the busy ones have finished.
 */
#include "services/backend/http/http_server.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine/log.h"

namespace tessellon {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Parts of an answer go out in pieces of this size, each with its own write time-out, so a
// large room reaches a slow but steady client.
constexpr std::size_t WritePieceBytes = 256 * 1024;
// A connection that ends after an answer the client may still be sending to is read (and
// dropped) for a moment, so that its unread bytes do not reset the answer away.
constexpr auto LingerTime = std::chrono::seconds(2);
// Past 1 MiB (1 << 20 bytes) the reading ends early, even if the time is not up.
constexpr std::size_t LingerBytes = 1 << 20;
// An over-limit connection or a refused request gets its answer within this time or is cut.
constexpr auto RefusalWriteTime = std::chrono::seconds(2);
// After a failed accept for lack of descriptors, the listener pauses this long.
constexpr auto AcceptPause = std::chrono::milliseconds(100);

// Keeps fractions, which a plain seconds count would lose: 0.5 becomes 500 ms.
std::chrono::steady_clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives the first line of an answer with its line end, such as "HTTP/1.1 404 Not Found" for 404.
std::string StatusLine(int status) {
    const beast::string_view reason = http::obsolete_reason(static_cast<http::status>(status));
    std::string line = "HTTP/1.1 " + std::to_string(status) + " ";
    line.append(reason.data(), reason.size());
    line += "\r\n";
    return line;
}

// Only the text is folded to lower case, so the prefix must be given in lower case or it can never
// match.
bool StartsWithCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (a != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// Decodes once and leaves "+" alone, since that means a space in forms but not in paths:
// "/a%20b+c" gives "/a b+c", and "%2541" gives "%41", not "A".
std::optional<std::string> DecodePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out += path[i];
            continue;
        }
        if (i + 2 >= path.size()) {
            return std::nullopt;
        }
        const int high = HexValue(path[i + 1]);
        const int low = HexValue(path[i + 2]);
        // A zero byte is refused with the bad digits: it would cut the path short wherever it is
        // later read as a C string.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// What every connection shares: the settings, the handler, the worker pool and the count of
// connections per address.
struct HttpServerCore {
    HttpServerSettings settings;
    HttpServer::Handler handler;
    HttpServer::RefusalListener refusals;
    HttpServer::InlineFilter runsInline;
    // Set by Stop() on whatever thread calls it and read on the loops, hence atomic.
    std::atomic<bool> stopping{false};
    // Optional because its thread count comes from the settings, which are filled in after this
    // object is made.
    std::optional<asio::thread_pool> pool;

    // Guards the two counts below. Connections are admitted on the accepting loop, while their
    // release comes from the sessions of any loop.
    std::mutex countMutex;
    std::unordered_map<std::string, int> perAddress;
    int open = 0;

    // Counts a new connection; false (and nothing counted) when it is over a limit, with the
    // reason.
    bool Admit(const std::string& address, const char** reason) {
        std::lock_guard lock(countMutex);
        if (open >= settings.maxConnections) {
            *reason = "Error: the service has too many connections, try again later";
            return false;
        }
        // Makes an entry with count 0 for a new address.
        int& count = perAddress[address];
        if (count >= settings.maxConnectionsPerAddress) {
            // A count of 0 gets here only when the limit itself is zero or less; the entry just
            // made is taken out again.
            if (count == 0) perAddress.erase(address);
            *reason = "Error: too many connections from this address";
            return false;
        }
        ++count;
        ++open;
        return true;
    }

    // Undoes one successful Admit() and must be called just once for it. An address leaves the map
    // with its last connection, so the map does not grow with past clients.
    void Release(const std::string& address) {
        std::lock_guard lock(countMutex);
        --open;
        auto found = perAddress.find(address);
        if (found != perAddress.end() && --found->second <= 0) {
            perAddress.erase(found);
        }
    }

    // Tells the listener, if there is one, about a request or connection that was turned away. A
    // standard exception from it is logged and goes no further, so the refusal itself still takes
    // its course.
    void Refused(std::string_view method, std::string_view path, std::string_view address,
                 int status, std::string_view reason) {
        if (refusals) {
            try {
                refusals(method, path, address, status, reason);
            } catch (const std::exception& e) {
                Log::Exception(e.what(), "HTTP refusal listener");
            }
        }
    }

    // Turns whatever the handler throws into a 500 reply, so that an exception ends neither a
    // worker nor an I/O thread. The request is not const because the handler may take the
    // responder out of it.
    HttpReply Run(HttpRequest& request) {
        try {
            return handler(request);
        } catch (const std::exception& e) {
            Log::Exception(e.what(), request.path);
        } catch (...) {
            Log::Exception("unknown exception", request.path);
        }
        return HttpReply::Text(500, "Error: internal error");
    }
};

// The common face of plain and TLS sessions, which are different template instances, so that a
// loop can keep both in one set.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    // The server stops: an idle connection closes now, a busy one after its answer.
    virtual void OnStop() = 0;
};

// One I/O thread's share: its event loop and the connections it serves. Only that thread
// touches `sessions`.
struct IoLoop {
    // Pointers that own nothing: a session enters itself when made and leaves when destroyed.
    // Declared before the context so that it is destroyed after it, because destroying the context
    // drops pending handlers and with them the last references to sessions, which still take
    // themselves out here.
    std::unordered_set<SessionBase*> sessions;
    // The hint 1 tells Asio that a single thread runs this context.
    asio::io_context context{1};
    // While set, run() does not return for want of work; Stop() resets it.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
};

namespace {

// One connection from handshake to close. Nobody holds the session but its pending handlers and
// the responder, each with a shared pointer; when a step returns without starting another, the
// session is destroyed. At most one read or write is under way at a time, so the members below can
// be reused from step to step.
template <class Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    static constexpr bool IsTls = !std::is_same_v<Stream, beast::tcp_stream>;

    // Expects an address that Admit() has already counted, and touches the loop's set, so
    // Accepted() makes sessions on the loop's own thread.
    Session(HttpServerCore& core, IoLoop& loop, Stream stream, std::string address)
        : _core(core), _loop(loop), _stream(std::move(stream)), _address(std::move(address)) {
        _loop.sessions.insert(this);
    }
    ~Session() override {
        _loop.sessions.erase(this);
        _core.Release(_address);
    }

    // One deadline covers the handshake and the whole first request: ReadRequest(true) does not
    // set it anew, so a slow handshake uses up the request's time.
    void Start() {
        Lowest().expires_after(Seconds(_core.settings.requestSeconds));
        if constexpr (IsTls) {
            _stream.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->Close(false);
                                        self->ReadRequest(true);
                                    });
        } else {
            ReadRequest(true);
        }
    }

    // Cancelling makes the pending read fail, and its handler then closes the connection. A busy
    // session is left alone here; Answer() sees the stopping flag and closes after the reply.
    void OnStop() override {
        if (_idle) {
            beast::error_code ignored;
            Lowest().socket().cancel(ignored);
        }
    }

private:
    // The TCP stream beneath a possible TLS layer, where the deadline and the socket are.
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(_stream); }

    // Starts the next request. `fresh` marks the first one, whose deadline Start() has already
    // set.
    void ReadRequest(bool fresh) {
        // A parser serves one message only, so each request gets a new one with its limits set
        // again.
        _parser.emplace();
        _parser->header_limit(static_cast<std::uint32_t>(_core.settings.maxHeaderBytes));
        _parser->body_limit(_core.settings.maxBodyBytes);
        // Bytes left in the buffer mean the client has already sent its next request on the heels
        // of the last. Waiting for a first byte would then stall it, so the idle wait is skipped.
        if (!fresh && _buffer.size() == 0) {
            if (_core.stopping) return Close(true);
            // Between two requests a connection waits for the next one's first byte, for the
            // keep-alive time; the request's own deadline starts with that byte.
            _idle = true;
            Lowest().expires_after(Seconds(_core.settings.keepAliveSeconds));
            _stream.async_read_some(
                _buffer.prepare(4096),
                [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
                    self->_idle = false;
                    if (ec) return self->Close(false);
                    self->_buffer.commit(bytes);
                    self->Lowest().expires_after(Seconds(self->_core.settings.requestSeconds));
                    self->ReadHeader();
                });
            return;
        }
        // A request that is already in the buffer never passes through the idle wait, so its
        // deadline is set here instead.
        if (!fresh) {
            Lowest().expires_after(Seconds(_core.settings.requestSeconds));
        }
        ReadHeader();
    }

    // Reads no further than the header, so that OnHeader() can refuse a request before its body is
    // taken in.
    void ReadHeader() {
        http::async_read_header(_stream, _buffer, *_parser,
                                [self = this->shared_from_this()](
                                    beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    // Answers a read that failed: the client went away or ran out of time (closed without
    // answer), or sent something this server refuses (answered, then closed).
    void ReadFailed(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
            ec == asio::ssl::error::stream_truncated) {
            return Close(false);
        }
        // The listener hears of a 408, but the client gets no answer: Beast has closed the socket
        // by the time it reports the timeout.
        if (ec == beast::error::timeout) {
            _core.Refused(Method(), Target(), _address, 408,
                          "the request was not complete within its time");
            return Close(false);
        }
        if (ec == http::error::header_limit) {
            return Refuse(431, "Error: the request headers are too large");
        }
        if (ec == http::error::body_limit) {
            return Refuse(413, "Error: the request body is too large");
        }
        if (ec == http::error::multiple_content_length || ec == http::error::bad_content_length) {
            return Refuse(400, "Error: the request has a bad or repeated Content-Length");
        }
        Refuse(400, "Error: malformed request");
    }

    // Gives "-" as long as no complete header has been parsed, since a refusal can come before
    // there is a method to name.
    std::string Method() const {
        if (!_parser || !_parser->is_header_done()) return "-";
        const auto text = _parser->get().method_string();
        return std::string(text.data(), text.size());
    }
    std::string Target() const {
        if (!_parser || !_parser->is_header_done()) return "-";
        const auto target = _parser->get().target();
        const std::string_view text(target.data(), target.size());
        // Drops the query and keeps at most 200 characters: "/a?b=1" gives "/a". Without a "?"
        // find returns npos, and the minimum is then 200.
        return std::string(text.substr(0, std::min<std::size_t>(text.find('?'), 200)));
    }

    // Checks what the header alone can tell, then reads the body if there is one. The refusals
    // come before the 100 Continue, so a client that waits for it is not invited to send a body
    // that will be refused.
    void OnHeader(beast::error_code ec) {
        if (ec) return ReadFailed(ec);
        auto& request = _parser->get();
        const auto contentType = request[http::field::content_type];
        if (StartsWithCaseless(std::string_view(contentType.data(), contentType.size()),
                               "multipart/")) {
            return Refuse(415,
                          "Error: multipart bodies are not accepted; send the form "
                          "URL-encoded");
        }
        // A chunked body declares no length and passes here; the parser's body limit stops it
        // during ReadBody() instead.
        if (const auto length = _parser->content_length();
            length && *length > _core.settings.maxBodyBytes) {
            return Refuse(413, "Error: the request body is too large");
        }
        if (_parser->is_done()) return Dispatch();
        const auto expect = request[http::field::expect];
        if (beast::iequals(expect, "100-continue")) {
            // The client waits for this before it sends the body.
            static const std::string Continue = "HTTP/1.1 100 Continue\r\n\r\n";
            // The text is static because the buffer only points at it and the write ends after
            // this method has returned.
            asio::async_write(
                _stream, asio::buffer(Continue),
                [self = this->shared_from_this()](beast::error_code writeError, std::size_t) {
                    if (writeError) return self->Close(false);
                    self->ReadBody();
                });
            return;
        }
        ReadBody();
    }

    // Goes on with the same parser and buffer, so body bytes that came along with the header are
    // used. The deadline still runs from the start of the request.
    void ReadBody() {
        http::async_read(_stream, _buffer, *_parser,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->ReadFailed(ec);
                             self->Dispatch();
                         });
    }

    // Copies the parsed message into a request that no longer depends on the parser, then runs the
    // handler on this loop or on a worker.
    void Dispatch() {
        auto& message = _parser->get();
        HttpRequest request;
        request.method = std::string(message.method_string());
        const std::string_view target(message.target().data(), message.target().size());
        // The target is split before it is decoded, so an escaped "?" (%3F) stays in the path. The
        // query is passed on undecoded.
        const std::size_t question = target.find('?');
        const std::optional<std::string> path = DecodePath(target.substr(0, question));
        if (!path) {
            return Refuse(400, "Error: malformed path");
        }
        request.path = *path;
        if (question != std::string_view::npos) {
            request.query = std::string(target.substr(question + 1));
        }
        request.body = std::move(message.body());
        request.contentType = std::string(message[http::field::content_type]);
        request.acceptEncoding = std::string(message[http::field::accept_encoding]);
        request.remoteAddress = _address;
        // The header may come on several lines; they are joined in order with commas, so "a, b"
        // and then "c" give "a, b,c" and the last entry of the last line stays last.
        for (const auto& field : message) {
            if (boost::beast::iequals(field.name_string(), "X-Forwarded-For")) {
                request.forwardedFor += (request.forwardedFor.empty() ? "" : ",");
                request.forwardedFor +=
                    std::string_view(field.value().data(), field.value().size());
            }
        }
        // Must be read before the parser is reset, which ends the life of `message`.
        _keepAlive = message.keep_alive();
        _parser.reset();
        // Nothing is pending on the loop while the handler runs or its answer is awaited;
        // the guard the responder holds keeps the loop alive until it has answered.
        request.responder.emplace(
            [self = this->shared_from_this(),
             guard = asio::make_work_guard(_loop.context)](HttpReply reply) mutable {
                // The responder may be called from another thread, so the reply is posted to the
                // loop that owns the session's state.
                asio::post(self->_loop.context, [self, reply = std::move(reply)]() mutable {
                    self->Answer(std::move(reply));
                });
            });
        // An inline handler runs on the I/O thread and holds up the other connections of this loop
        // until it returns.
        if (_core.runsInline && _core.runsInline(request)) {
            return Respond(_core, request);
        }
        asio::post(*_core.pool, [core = &_core, request = std::move(request)]() mutable {
            Respond(*core, request);
        });
    }

    // Runs the handler and sends what it returns, unless it took the responder to answer
    // later itself.
    static void Respond(HttpServerCore& core, HttpRequest& request) {
        // A handler that took the responder leaves it empty in the request, and what it returned
        // is then dropped.
        HttpReply reply = core.Run(request);
        if (request.responder) {
            (*request.responder)(std::move(reply));
        }
    }

    // Reports and answers a request that is not handed to the handler. The connection must close
    // afterwards, because unread parts of the request may still follow and would be taken for the
    // next one.
    void Refuse(int status, std::string text) {
        _core.Refused(Method(), Target(), _address, status, text);
        _keepAlive = false;
        _refusing = true;
        Answer(HttpReply::Text(status, std::move(text)));
    }

    // Picks the source of the body (a file, shared pieces, a shared view or the reply's own
    // string), writes the head and sends it together with the first part of the body. The reply is
    // kept in a member because the buffers point into it until the last write has ended.
    void Answer(HttpReply reply) {
        _reply = std::move(reply);
        // Decided once, so that the Connection header and what Written() does afterwards agree
        // even if Stop() comes in between.
        const bool close = !_keepAlive || _core.stopping;
        _head = StatusLine(_reply.status);
        std::uint64_t size = 0;
        _bodyView = {};
        _file.reset();
        if (!_reply.file.empty()) {
            // Opened and measured before any byte is sent, so a missing file can still become a
            // 404.
            _file.emplace(_reply.file, std::ios::binary);
            std::error_code sizeError;
            size = std::filesystem::file_size(_reply.file, sizeError);
            if (!*_file || sizeError) {
                _file.reset();
                _reply = HttpReply::Text(404, "Error: no such file");
                _head = StatusLine(404);
            }
        }
        _pieceIndex = 0;
        // Pieces and views count only together with a holder, which keeps the bytes they point at
        // alive.
        if (!_file && _reply.holder && !_reply.pieces.empty()) {
            for (std::string_view piece : _reply.pieces) {
                size += piece.size();
            }
        } else if (!_file) {
            // AddBody() goes by whether there are pieces, so leftover ones must not hide the view.
            _reply.pieces.clear();
            _bodyView = _reply.holder ? _reply.view : std::string_view(_reply.body);
            size = _bodyView.size();
        }
        // These two statuses have no body by the HTTP standard; bytes sent after the head would be
        // read as the start of the next answer.
        const bool bodyless = _reply.status == 204 || _reply.status == 304;
        if (!bodyless) {
            _head += "Content-Type: " + _reply.contentType + "\r\n";
            _head += "Content-Length: " + std::to_string(size) + "\r\n";
        } else {
            _bodyView = {};
            _reply.pieces.clear();
            _file.reset();
            size = 0;
        }
        for (const auto& [name, value] : _reply.headers) {
            _head += name + ": " + value + "\r\n";
        }
        if (close) _head += "Connection: close\r\n";
        _head += "\r\n";
        _closeAfter = close;
        _left = size;
        _offset = 0;
        Lowest().expires_after(
            _refusing
                ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(RefusalWriteTime)
                : Seconds(_core.settings.writeSeconds));
        // A body of 600 KiB goes out in writes of 256, 256 and 88 KiB, the first of them along
        // with the head.
        const auto first =
            static_cast<std::size_t>(std::min<std::uint64_t>(_left, WritePieceBytes));
        _buffers.clear();
        _buffers.push_back(asio::buffer(_head));
        AddBody(first);
        asio::async_write(_stream, _buffers,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              self->Written(ec);
                          });
    }

    // Adds the next `bytes` of the body to the buffers to write.
    void AddBody(std::size_t bytes) {
        // Files and single views come one buffer at a time; an empty body adds an empty buffer,
        // and the head goes out alone.
        if (_reply.pieces.empty()) {
            _buffers.push_back(NextPiece(bytes));
            return;
        }
        // A body of pieces goes out as they are, several to a write.
        while (bytes > 0 && _pieceIndex < _reply.pieces.size()) {
            const std::string_view piece = _reply.pieces[_pieceIndex];
            // With pieces of 200 and 100 KiB the first write takes 200 and 56, leaving _pieceIndex
            // at 1, _offset at 56 KiB and _left at 44 KiB for the next.
            const std::size_t take = std::min(bytes, piece.size() - _offset);
            _buffers.push_back(asio::buffer(piece.data() + _offset, take));
            _offset += take;
            bytes -= take;
            _left -= take;
            if (_offset == piece.size()) {
                ++_pieceIndex;
                _offset = 0;
            }
        }
    }

    // The next `bytes` of the body (read from the file into the piece buffer when streaming).
    asio::const_buffer NextPiece(std::size_t bytes) {
        if (bytes == 0) return {};
        // Counted off when the bytes are handed to a write, so _left is already 0 while the last
        // write is under way.
        _left -= bytes;
        if (_file) {
            // The piece buffer can be overwritten here because the write that used it before has
            // ended.
            _piece.resize(bytes);
            _file->read(_piece.data(), static_cast<std::streamsize>(bytes));
            const auto got =
                static_cast<std::size_t>(std::max<std::streamsize>(0, _file->gcount()));
            _piece.resize(got);
            if (got < bytes) _left = 0;  // the file shrank; the client sees a short answer
            return asio::buffer(_piece);
        }
        const asio::const_buffer piece = asio::buffer(_bodyView.data() + _offset, bytes);
        _offset += bytes;
        return piece;
    }

    // Runs after each write and sends the next part until nothing is left. Every part gets a new
    // deadline, so a long answer may take longer than writeSeconds as long as each part keeps to
    // it.
    void Written(beast::error_code ec) {
        if (ec) return Close(false);
        if (_left > 0) {
            Lowest().expires_after(Seconds(_core.settings.writeSeconds));
            const auto bytes =
                static_cast<std::size_t>(std::min<std::uint64_t>(_left, WritePieceBytes));
            _buffers.clear();
            AddBody(bytes);
            asio::async_write(_stream, _buffers,
                              [self = this->shared_from_this()](
                                  beast::error_code error, std::size_t) { self->Written(error); });
            return;
        }
        // Lets go of the reply, the file and the piece buffer, so that a connection waiting for
        // its next request does not hold the memory of the last answer.
        _reply = {};
        _file.reset();
        _piece.clear();
        _piece.shrink_to_fit();
        if (_closeAfter) return Close(true);
        ReadRequest(false);
    }

    // Ends the connection. After an answer, the sending side is shut and what the client still
    // sends is read and dropped for a moment, so that the answer is not lost to a reset.
    void Close(bool linger) {
        beast::error_code ignored;
        // TLS connections and failed ones close at once; the lingering below is for plain
        // connections after an answer.
        if (!linger || IsTls) {
            Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
            Lowest().socket().close(ignored);
            return;
        }
        // Tells the client that the answer is complete while this side can still read.
        Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        Lowest().expires_after(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(LingerTime));
        Drain();
    }

    // Reads and discards until the client closes, the deadline set in Close() runs out or too much
    // has come. The deadline is not renewed, so it bounds the whole drain and not each read.
    void Drain() {
        _buffer.clear();
        Lowest().async_read_some(
            _buffer.prepare(16 * 1024),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
                self->_drained += bytes;
                if (ec || self->_drained > LingerBytes) {
                    beast::error_code ignored;
                    self->Lowest().socket().close(ignored);
                    return;
                }
                self->Drain();
            });
    }

    HttpServerCore& _core;
    IoLoop& _loop;
    Stream _stream;
    std::string _address;
    // May hold bytes beyond the current request, so it is kept from one request to the next.
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::string_body>> _parser;
    // True only while waiting for the first byte of a next request; OnStop() goes by it.
    bool _idle = false;
    bool _keepAlive = true;
    bool _closeAfter = false;
    // Gives the answer the short write time meant for refusals.
    bool _refusing = false;
    HttpReply _reply;
    std::string _head;
    // Points into _reply or what its holder keeps, so it is good only while _reply is unchanged.
    std::string_view _bodyView;
    std::optional<std::ifstream> _file;
    std::string _piece;
    std::vector<asio::const_buffer> _buffers;  // of the write under way
    std::size_t _pieceIndex = 0;
    // Body bytes not yet handed to a write.
    std::uint64_t _left = 0;
    // Position within the current piece, or within _bodyView when there are no pieces; files do
    // not use it.
    std::size_t _offset = 0;
    std::size_t _drained = 0;
};

}  // namespace

// Inherits the core, so the core is destroyed after the loops and the sessions that refer to it.
struct HttpServer::Impl : HttpServerCore {
    std::optional<asio::ssl::context> tls;
    std::vector<std::unique_ptr<IoLoop>> loops;
    // This and the timer live on the first loop's context, so they are declared after the loops
    // and destroyed before them.
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> acceptPause;
    std::size_t nextLoop = 0;
    std::once_flag stopOnce;
    // Tells the destructor whether the loops have been run.
    bool served = false;

    // Keeps one accept pending at a time. The loop is chosen beforehand because the new socket is
    // tied to its context; three loops take connections in the order 0, 1, 2, 0.
    void Accept() {
        if (stopping) return;
        IoLoop& target = *loops[nextLoop];
        nextLoop = (nextLoop + 1) % loops.size();
        // The handler runs on the acceptor's loop, the first one, whatever the target, so nextLoop
        // needs no lock.
        acceptor->async_accept(
            target.context, [this, &target](beast::error_code ec, tcp::socket socket) {
                if (ec == asio::error::operation_aborted || stopping) return;
                if (ec) {
                    // Out of descriptors (or a like shortage): pause instead of spinning.
                    static std::atomic<int> logged{0};
                    // Logs the first failure and then one in a thousand; with pauses of 100 ms
                    // that is about one line in 100 seconds.
                    if (logged++ % 1000 == 0) {
                        Log::Warning(std::string("HTTP accept failed: ") + ec.message());
                    }
                    acceptPause->expires_after(AcceptPause);
                    acceptPause->async_wait([this](beast::error_code waitError) {
                        // Stop() cancels the timer, which arrives here as an error and ends the
                        // accepting.
                        if (!waitError) Accept();
                    });
                    return;
                }
                Accepted(target, std::move(socket));
                Accept();
            });
    }

    // Counts the connection and starts its session, or turns it away. A peer that has already gone
    // has no remote endpoint, and its socket is closed on return.
    void Accepted(IoLoop& target, tcp::socket socket) {
        beast::error_code ec;
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        if (ec) return;
        std::string address = peer.address().to_string();
        const char* reason = nullptr;
        if (!Admit(address, &reason)) {
            Refused("-", "-", address, 503, reason);
            // One non-blocking try at a clear answer; the connection closes either way.
            const std::string text = reason;
            const std::string answer =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: "
                "text/plain; charset=utf-8\r\nContent-Length: " +
                std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
            // Without this a slow client could hold up the accepting loop; errors from here on are
            // ignored.
            socket.non_blocking(true, ec);
            socket.write_some(asio::buffer(answer), ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
            socket.close(ec);
            return;
        }
        // Turns off Nagle's algorithm, so the small end of an answer is not held back to wait for
        // an acknowledgement.
        socket.set_option(tcp::no_delay(true), ec);
        // The session must be made on the target's thread, which alone may touch that loop's set.
        asio::post(target.context, [this, &target, socket = std::move(socket),
                                    address = std::move(address)]() mutable {
            if (tls) {
                using TlsStream = beast::ssl_stream<beast::tcp_stream>;
                std::make_shared<Session<TlsStream>>(
                    *this, target, TlsStream(beast::tcp_stream(std::move(socket)), *tls),
                    std::move(address))
                    ->Start();
            } else {
                std::make_shared<Session<beast::tcp_stream>>(
                    *this, target, beast::tcp_stream(std::move(socket)), std::move(address))
                    ->Start();
            }
        });
    }
};

// Shared by all copies of a responder. When the last copy goes without an answer, the destructor
// sends a 500, so the client is not left waiting.
struct HttpResponder::State {
    Send send;
    std::atomic<bool> answered{false};
    ~State() {
        if (!answered.exchange(true)) {
            Log::Error("HTTP: a request was left without an answer");
            // An exception leaving a destructor would end the program, so it is caught and logged.
            try {
                send(HttpReply::Text(500, "Error: internal error"));
            } catch (const std::exception& e) {
                Log::Exception(e.what(), "HTTP responder");
            }
        }
    }
};

HttpResponder::HttpResponder(Send send) : _state(std::make_shared<State>()) {
    _state->send = std::move(send);
}

// The exchange lets one caller through even if several threads answer at once; later replies are
// dropped.
void HttpResponder::operator()(HttpReply reply) const {
    if (!_state->answered.exchange(true)) {
        _state->send(std::move(reply));
    }
}

// Prepares everything but the socket: Bind() opens that and Serve() runs the loops. TLS is on when
// a certificate file is set.
HttpServer::HttpServer(HttpServerSettings settings, Handler handler, RefusalListener refusals,
                       InlineFilter runsInline)
    : _impl(std::make_unique<Impl>()) {
    _impl->runsInline = std::move(runsInline);
    _impl->settings = std::move(settings);
    _impl->handler = std::move(handler);
    _impl->refusals = std::move(refusals);
    const HttpServerSettings& s = _impl->settings;
    if (!s.tlsCert.empty()) {
        _impl->tls.emplace(asio::ssl::context::tls_server);
        beast::error_code ec;
        // With these versions off, TLS 1.2 is the lowest that is accepted.
        _impl->tls->set_options(asio::ssl::context::default_workarounds |
                                asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                                asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
        _impl->tls->use_certificate_chain_file(s.tlsCert, ec);
        // Skipped after a failed certificate, so that `ec` keeps the first error for the message.
        if (!ec) _impl->tls->use_private_key_file(s.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            throw std::runtime_error("cannot load the TLS certificate or key: " + ec.message());
        }
    }
    // There is at least one loop even for a setting of 0, since the acceptor needs loops[0].
    const int loops = std::max(1, s.ioThreads);
    for (int i = 0; i < loops; ++i) {
        auto loop = std::make_unique<IoLoop>();
        loop->keepRunning.emplace(loop->context.get_executor());
        _impl->loops.push_back(std::move(loop));
    }
    _impl->pool.emplace(static_cast<std::size_t>(std::max(1, s.workerThreads)));
    _impl->acceptor.emplace(_impl->loops[0]->context);
    _impl->acceptPause.emplace(_impl->loops[0]->context);
}

// Serve() must have returned before this runs, because its threads use the loops. The pool is
// joined last, so work already posted to it is finished before the members go.
HttpServer::~HttpServer() {
    Stop();
    if (!_impl->served) {
        // Never served: run the loops once so that the posted stop work and the sessions end.
        for (auto& loop : _impl->loops) {
            loop->context.run();
        }
    }
    _impl->pool->join();
}

// Opens the listener on the first address the host resolves to; others are not tried. Must succeed
// before Serve(), which starts accepting at once.
int HttpServer::Bind() {
    const HttpServerSettings& s = _impl->settings;
    const std::string where = s.host + ":" + std::to_string(s.port);
    beast::error_code ec;
    tcp::resolver resolver(_impl->loops[0]->context);
    const auto endpoints =
        resolver.resolve(s.host, std::to_string(s.port),
                         tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || endpoints.empty()) {
        throw std::runtime_error("cannot listen on " + where + ": unknown host");
    }
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    tcp::acceptor& acceptor = *_impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Only SO_REUSEADDR, so that a restart binds while old connections linger in TIME_WAIT;
    // never SO_REUSEPORT, which would let a second server share the port and split the
    // requests between the two.
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // Each step runs only if the one before it succeeded, so one check at the end covers them all.
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        // Closed again, so that another Bind() can open it.
        acceptor.close(ignored);
        throw std::runtime_error("cannot listen on " + where +
                                 " (address in use or not available)");
    }
    // Asks the socket and not the settings, because for port 0 the system has chosen the number.
    return acceptor.local_endpoint().port();
}

bool HttpServer::Tls() const {
    return _impl->tls.has_value();
}

// Runs the first loop on the calling thread and the others on threads of their own. It returns
// when every loop has run out of work: Stop() has dropped the guards, the sessions have ended and
// the responders have let go. The contexts are not restarted, so a server serves once.
void HttpServer::Serve() {
    _impl->served = true;
    asio::post(_impl->loops[0]->context, [impl = _impl.get()] { impl->Accept(); });
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < _impl->loops.size(); ++i) {
        threads.emplace_back([loop = _impl->loops[i].get()] { loop->context.run(); });
    }
    _impl->loops[0]->context.run();
    for (auto& thread : threads) {
        thread.join();
    }
}

// Returns without waiting for the work it posts; a second call does nothing. The closing is posted
// because the acceptor, the timer and the sessions belong to their loops' threads.
void HttpServer::Stop() {
    std::call_once(_impl->stopOnce, [impl = _impl.get()] {
        // Set before anything is posted, so a session that finishes its answer later sees it and
        // does not begin another idle wait.
        impl->stopping = true;
        for (auto& loop : impl->loops) {
            asio::post(loop->context, [impl, loop = loop.get()] {
                if (loop == impl->loops[0].get()) {
                    beast::error_code ignored;
                    impl->acceptor->close(ignored);
                    impl->acceptPause->cancel();
                }
                // OnStop may end a session, which takes itself out of the set.
                const std::vector<SessionBase*> sessions(loop->sessions.begin(),
                                                         loop->sessions.end());
                for (SessionBase* session : sessions) {
                    // A session in the copied list may have been destroyed by an earlier OnStop(),
                    // so its pointer is checked against the live set first.
                    if (loop->sessions.contains(session)) session->OnStop();
                }
                // From here on run() returns as soon as the remaining sessions and responders are
                // done.
                loop->keepRunning.reset();
            });
        }
    });
}

}  // namespace tessellon
