#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tessellon::testing {

// What the scripted server does with one request.
struct ScriptedAnswer {
    enum class Kind {
        Reply,  // answer with status and body
        Hang,   // never answer (until the server stops)
        Drop,   // promise a body, send part of it and close the connection
    };
    Kind kind = Kind::Reply;
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";

    static ScriptedAnswer Hanging() { return {Kind::Hang, 200, {}, "text/plain"}; }
    static ScriptedAnswer Text(std::string body, int status = 200) {
        return {Kind::Reply, status, std::move(body), "text/plain"};
    }
    static ScriptedAnswer Json(std::string body, int status = 200) {
        return {Kind::Reply, status, std::move(body), "application/json"};
    }
    static ScriptedAnswer Html(std::string body, int status) {
        return {Kind::Reply, status, std::move(body), "text/html"};
    }
    static ScriptedAnswer Hang() { return {Kind::Hang, 0, {}, {}}; }
    static ScriptedAnswer Drop() { return {Kind::Drop, 200, {}, {}}; }
};

// A request as the server saw it.
struct ReceivedRequest {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    std::string method;
    std::string path;
    std::string rawQuery;  // after "?", as sent
    std::string body;      // as sent
    std::string contentType;
    Fields queryFields;  // decoded, in the order sent
    Fields formFields;   // the body decoded as a URL-encoded form, in the order sent

    std::string Field(std::string_view name) const {
        for (const auto& [key, value] : formFields)
            if (key == name) return value;
        return "<missing>";
    }
    std::vector<std::string> FieldNames() const {
        std::vector<std::string> names;
        for (const auto& field : formFields) names.push_back(field.first);
        return names;
    }
};

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding as a server does it: "+" is a space, "%XX" a byte.
inline std::string DecodeFormPart(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

inline ReceivedRequest::Fields DecodeForm(std::string_view text) {
    ReceivedRequest::Fields fields;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view part = text.substr(0, amp);
        const size_t eq = part.find('=');
        fields.emplace_back(
            DecodeFormPart(part.substr(0, eq)),
            eq == std::string_view::npos ? "" : DecodeFormPart(part.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return fields;
}

// A port on 127.0.0.1 that nothing can listen on while this object lives: a TCP socket and a
// UDP socket hold it, bound and never listening or reading, so a TCP connection to it is
// refused at once, a UDP datagram to it is never answered, and the system hands the port to no
// one else in the meantime. (A port freed again at once would be handed out to the next socket
// that asks, and then something would answer on it.) Keep it for as long as the port is used.
class ClosedPort {
public:
    ClosedPort() {
        for (int attempt = 0; attempt < 50 && _port == 0; ++attempt) {
            const int tcp = Bound(SOCK_STREAM, 0);
            if (tcp < 0) continue;
            sockaddr_in address{};
            socklen_t length = sizeof(address);
            ::getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length);
            const int port = ntohs(address.sin_port);
            const int udp = Bound(SOCK_DGRAM, port);
            if (udp < 0) {  // the number is taken for UDP: try another
                ::close(tcp);
                continue;
            }
            _tcp = tcp;
            _udp = udp;
            _port = port;
        }
    }
    ~ClosedPort() {
        if (_tcp >= 0) ::close(_tcp);
        if (_udp >= 0) ::close(_udp);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return _port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    static int Bound(int type, int port) {
        const int fd = ::socket(AF_INET, type, 0);
        if (fd < 0) return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int _tcp = -1;
    int _udp = -1;
    int _port = 0;
};

// A small HTTP server on 127.0.0.1 (a free port) that answers each path as scripted, for the
// failures a real backend rarely gives. Paths without a script answer 404.
class ScriptedHttpServer {
public:
    using Handler = std::function<ScriptedAnswer(const ReceivedRequest&)>;

    ScriptedHttpServer() {
        // Every connection held open by a client keeps a worker, so have plenty.
        _server.new_task_queue = [] { return new httplib::ThreadPool(64); };
        // One request per connection: a connection the client keeps open would hold up stop().
        _server.set_keep_alive_max_count(1);
        _server.set_keep_alive_timeout(1);
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            Handle(req, res);
        };
        _server.Get(".*", handle);
        _server.Post(".*", handle);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~ScriptedHttpServer() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _released.notify_all();
        _server.stop();
        _thread.join();
    }

    int port() const { return _port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }

    // The answer for every request to the path (after any queued by AnswerOnce).
    void Answer(const std::string& path, ScriptedAnswer answer) {
        std::lock_guard lock(_mutex);
        _handlers[path] = [answer](const ReceivedRequest&) { return answer; };
    }
    void Answer(const std::string& path, Handler handler) {
        std::lock_guard lock(_mutex);
        _handlers[path] = std::move(handler);
    }
    // The answer for the next request to the path.
    void AnswerOnce(const std::string& path, ScriptedAnswer answer) {
        std::lock_guard lock(_mutex);
        _once[path].push_back(std::move(answer));
    }

    std::vector<ReceivedRequest> Received(const std::string& path = {}) const {
        std::lock_guard lock(_mutex);
        if (path.empty()) return _received;
        std::vector<ReceivedRequest> matching;
        for (const auto& request : _received)
            if (request.path == path) matching.push_back(request);
        return matching;
    }
    size_t ReceivedCount(const std::string& path = {}) const { return Received(path).size(); }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        ReceivedRequest received;
        received.method = req.method;
        received.path = req.path;
        const size_t mark = req.target.find('?');
        if (mark != std::string::npos) received.rawQuery = req.target.substr(mark + 1);
        received.body = req.body;
        received.contentType = req.get_header_value("Content-Type");
        received.queryFields = DecodeForm(received.rawQuery);
        if (received.contentType.starts_with("application/x-www-form-urlencoded"))
            received.formFields = DecodeForm(received.body);

        ScriptedAnswer answer{ScriptedAnswer::Kind::Reply, 404, "no script for this path"};
        {
            std::unique_lock lock(_mutex);
            _received.push_back(received);
            auto queued = _once.find(req.path);
            if (queued != _once.end() && !queued->second.empty()) {
                answer = std::move(queued->second.front());
                queued->second.pop_front();
            } else if (auto handler = _handlers.find(req.path); handler != _handlers.end()) {
                Handler copy = handler->second;
                lock.unlock();
                answer = copy(received);
            }
        }
        switch (answer.kind) {
            case ScriptedAnswer::Kind::Reply:
                res.status = answer.status;
                res.set_content(answer.body, answer.contentType.c_str());
                break;
            case ScriptedAnswer::Kind::Hang: {
                std::unique_lock lock(_mutex);
                _released.wait(lock, [this] { return _stopping; });
                res.status = 503;
                break;
            }
            case ScriptedAnswer::Kind::Drop:
                res.status = 200;
                res.set_content_provider(1000, "application/json",
                                         [](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset > 0) return false;
                                             sink.write("{\"bricks\":[", 11);
                                             return true;
                                         });
                break;
        }
    }

    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::condition_variable _released;
    bool _stopping = false;
    std::map<std::string, Handler> _handlers;
    std::map<std::string, std::deque<ScriptedAnswer>> _once;
    std::vector<ReceivedRequest> _received;
};

}  // namespace tessellon::testing
