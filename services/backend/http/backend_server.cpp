/*
 * Turns HTTP requests into calls on the handlers and their answers into replies. The HTTP server
 * gives a request to Handle, which takes over its responder and works out the client address;
 * Dispatch then picks the path, checks method, form fields and quota, and runs the handler. The
 * answer comes back through one callback into Finish, which logs failures and refusals and builds
 * the reply, either at once or after a commit on another thread. Because that callback uses the
 * shared Impl, shutdown stops the HTTP server first and the committer next, before members are
 * destroyed. Bind has to run before Serve and before Url gives a usable port.
 */
#include "services/backend/http/backend_server.h"

#include <chrono>
#include <stdexcept>
#include <unordered_map>

#include "platform/engine/log.h"
#include "services/backend/export/open_export_files.h"
#include "services/backend/http/backend_handlers.h"
#include "services/backend/http/forwarded_client.h"
#include "services/backend/http/gzip_body.h"
#include "services/backend/http/http_server.h"
#include "services/backend/http/refusal_log.h"
#include "services/backend/http/request_quota.h"
#include "services/backend/storage/brick_json.h"
#include "services/backend/storage/sql_connection.h"

namespace tessellon {
namespace {

// Wall-clock time, because the handlers' Clock is defined as seconds since the Unix epoch. It can
// jump when the system time is set, so the quotas use SteadySeconds instead.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Only differences between two readings mean anything, as the starting point of the steady clock
// is unspecified. It never runs backwards, so a change of the system time can neither refill nor
// freeze a quota.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Called from Impl's initializer list, so a malformed rule makes the construction of the server
// fail with the parser's message instead of leaving a server that judges versions wrongly.
VersionRule ParseVersionsOrThrow(const std::string& rule) {
    std::string error;
    auto parsed = VersionRule::Parse(rule, &error);
    if (!parsed) {
        throw std::runtime_error(error);
    }
    return *parsed;
}

HttpServerSettings HttpSettings(const BackendSettings& s) {
    HttpServerSettings http;
    http.host = s.listenHost;
    http.port = s.listenPort;
    http.tlsCert = s.tlsCert;
    http.tlsKey = s.tlsKey;
    http.ioThreads = s.ioThreads;
    http.workerThreads = s.workerThreads;
    http.requestSeconds = s.requestSeconds;
    http.keepAliveSeconds = s.keepAliveSeconds;
    http.maxBodyBytes = s.maxBodyBytes;
    http.maxConnections = s.maxConnections;
    http.maxConnectionsPerAddress = s.maxConnectionsPerAddress;
    return http;
}

// Room downloads run to megabytes of JSON; gzip at level 1 shrinks them about as much as the
// default level in a fraction of the time.
constexpr std::size_t GzipThreshold = 1024;
constexpr int GzipLevel = 1;

// Picks one of four ways to send the answer: a file, gzip of a shared answer, the plain pieces of
// a shared answer, or a body of its own. The file and shared branches return early, so at most one
// source is set. The answer is taken by value because its parts are moved out.
HttpReply ToReply(std::string_view acceptEncoding, HttpAnswer answer) {
    HttpReply reply;
    reply.status = answer.status;
    reply.contentType = answer.contentType;
    if (!answer.downloadName.empty()) {
        reply.headers.emplace_back("Content-Disposition",
                                   "attachment; filename=\"" + answer.downloadName + "\"");
    }
    if (!answer.file.empty()) {
        reply.file = answer.file;
        return reply;
    }
    if (answer.shared) {
        // Sent straight from the shared answer: no copy of a room per request.
        reply.headers.emplace_back("Vary", "Accept-Encoding");
        // A shared answer is offered as gzip whatever its size; the threshold further down applies
        // only to bodies built for a single request.
        const bool gzip = AcceptsGzip(acceptEncoding);
        if (gzip) {
            reply.headers.emplace_back("Content-Encoding", "gzip");
        }
        if (gzip) {
            reply.view = answer.shared->Gzip();
        } else {
            // The records' blocks as they are kept: no copy of the room is made for it.
            reply.pieces = answer.shared->Pieces();
        }
        // The view or pieces set above refer to memory of the shared answer, so the reply has to
        // hold it until the bytes are sent. Moving the pointer leaves the answer itself in place,
        // so they stay valid.
        reply.holder = std::move(answer.shared);
        return reply;
    }
    // A JSON body of 1023 bytes goes out plain and one of 1024 may be compressed. Vary is added
    // even when this client gets plain text, since a cache must not hand the stored form to a
    // client that asked for the other.
    if (answer.contentType == HttpAnswer::JsonType && answer.body.size() >= GzipThreshold) {
        reply.headers.emplace_back("Vary", "Accept-Encoding");
        if (AcceptsGzip(acceptEncoding)) {
            answer.body = GzipBody(answer.body, GzipLevel);
            reply.headers.emplace_back("Content-Encoding", "gzip");
        }
    }
    reply.body = std::move(answer.body);
    return reply;
}

// The quotas on anonymous writes and on walking through room codes, checked before the
// handler runs. A user id counts only when it has the shape of one, so that a bogus field
// cannot grow the table.
class WriteQuotas {
public:
    explicit WriteQuotas(const BackendSettings& s)
        : _roomsPerAddress(s.createRoomPerAddress),
          _roomsPerUser(s.createRoomPerUser),
          _roomInfoPerAddress(s.roomInfoPerAddress),
          _reportsPerAddress(s.reportsPerAddress),
          _reportsPerUser(s.reportsPerUser) {}

    enum class Kind { None, CreateRoom, RoomInfo, Report };

    // The 429 answer when the request is over a quota.
    std::optional<HttpAnswer> Check(Kind kind, const std::string& address, const FormFields& form) {
        // One reading serves both quotas of a request, so address and user are judged at the same
        // moment.
        const double now = SteadySeconds();
        const std::string* user = form.Find("userid");
        const bool hasUser = user != nullptr && IsUserId(*user);
        switch (kind) {
            case Kind::CreateRoom:
                // The address is charged first, and the short circuit means a refused address
                // takes nothing from the user's quota. When the user's quota refuses, the address
                // has already been charged. Without a well-formed user id only the address counts.
                if (!_roomsPerAddress.Take(address, now) ||
                    (hasUser && !_roomsPerUser.Take(*user, now))) {
                    // The create answer's own error field carries the reason.
                    std::string json = "{\"name\":\"\",\"code\":\"\",\"error\":";
                    AppendJsonString(json,
                                     "Too many rooms were created from here, try again later");
                    json += "}";
                    HttpAnswer answer = HttpAnswer::Json(std::move(json));
                    answer.status = 429;
                    return answer;
                }
                return std::nullopt;
            case Kind::RoomInfo:
                if (!_roomInfoPerAddress.Take(address, now)) {
                    return TooMany();
                }
                return std::nullopt;
            case Kind::Report:
                if (!_reportsPerAddress.Take(address, now) ||
                    (hasUser && !_reportsPerUser.Take(*user, now))) {
                    return TooMany();
                }
                return std::nullopt;
            case Kind::None:
                break;
        }
        return std::nullopt;
    }

private:
    static HttpAnswer TooMany() {
        return HttpAnswer::Text(429, "Error: too many requests, try again later");
    }

    RequestQuota _roomsPerAddress;
    RequestQuota _roomsPerUser;
    RequestQuota _roomInfoPerAddress;
    RequestQuota _reportsPerAddress;
    RequestQuota _reportsPerUser;
};

}  // namespace

// Member order matters here: members are built top to bottom and destroyed in reverse. The exports
// need the opened export files, the handlers keep references to the storage, committer and
// exports, and the HTTP server comes last because its callbacks reach into the others.
struct BackendServer::Impl {
    using FormHandler = HttpAnswer (BackendHandlers::*)(const FormFields&);
    using LaterHandler = void (BackendHandlers::*)(const FormFields&, BackendHandlers::Answered);
    // Exactly one of the two handler pointers is set, by Add or AddLater; Dispatch tests the later
    // one and otherwise calls the immediate one without a further check.
    struct Route {
        const char* method;
        FormHandler handler;  // or, for a handler that answers later:
        LaterHandler later;
        WriteQuotas::Kind quota;
    };
    // What the answer of a request needs of it once the request itself is gone.
    struct Asked {
        std::string method, path, address, acceptEncoding;
    };

    BackendSettings settings;
    BackendStorage& storage;
    GroupCommitter committer;
    std::unique_ptr<ExportFileStore> exportFiles;
    ExportWorker exports;
    BackendHandlers handlers;
    WriteQuotas quotas;
    TrustedProxies proxies;
    RefusalLog refusals;
    std::unordered_map<std::string, Route> routes;
    HttpServer http;
    // Stays -1 until Bind has run; a Url built earlier would end in ":-1".
    int port = -1;

    Impl(const BackendSettings& s, BackendStorage& store, std::shared_ptr<BrickMeshSource> meshes)
        : settings(s),
          storage(store),
          committer(store),
          exportFiles(OpenExportFiles(s.databaseUrl, s.dataDir)),
          exports(store, *exportFiles, std::move(meshes)),
          handlers(s, ParseVersionsOrThrow(s.supportedVersions), store, committer, exports,
                   NowSeconds),
          quotas(s),
          proxies(s.trustedProxies),
          refusals(s.refusalLogLines),
          http(
              HttpSettings(s), [this](HttpRequest& request) { return Handle(request); },
              [this](std::string_view method, std::string_view path, std::string_view address,
                     int status, std::string_view reason) {
                  // Refusals reported by the HTTP server through this callback land in the same
                  // log as those Finish records.
                  refusals.Refused(method, path, address, status, reason);
              },
              [this](const HttpRequest& request) { return RunsInline(request); }) {
        // The table is filled before the constructor returns and not changed afterwards, so
        // requests on several threads can look up routes without a lock.
        AddRoutes();
    }

    // The version check, sent before every join and creation, needs no storage; a brick
    // change of a room already found only queues its commit, which answers it later.
    bool RunsInline(const HttpRequest& request) {
        if (request.path == "/versionsupported") {
            return true;
        }
        // Other paths, and other methods on these two, are not run inline.
        if (request.method != "POST" ||
            (request.path != "/brick-submit2" && request.path != "/remove-bricks")) {
            return false;
        }
        std::string error;
        const auto form = FormFields::Parse(request.body, &error);
        // A form that does not parse may run inline too: Dispatch answers it with 400 before it
        // reaches a handler, so nothing waits on storage. Dispatch parses the body again, as the
        // fields found here are not passed on.
        return !form || handlers.RoomAlreadyFound(*form);
    }

    // Every answer passes through here, so a failing storage or a bug in a handler becomes
    // a 5xx answer and a log line, never a dead worker; every refusal gets its log line. The
    // answer goes out through the request's responder, at once or once a commit is durable.
    HttpReply Handle(HttpRequest& request) {
        if (!request.responder) {
            return HttpReply::Text(500, "Error: internal error");  // the server always sets one
        }
        const HttpResponder respond = std::move(*request.responder);
        // Moving out of an optional leaves it engaged with a moved-from value; the reset makes it
        // truly empty, showing that the responder now belongs to this function.
        request.responder.reset();
        // Must come before the callback below copies the address and before Dispatch checks
        // quotas, so that the log and the quotas both see the client address worked out from the
        // forwarded header.
        request.remoteAddress = proxies.ClientOf(request.remoteAddress, request.forwardedFor);
        // Captures copies of the responder and the request's strings, never a reference to the
        // request, because a brick change may call this after Handle has returned.
        BackendHandlers::Answered answered =
            [this, respond,
             asked = Asked{request.method, request.path, request.remoteAddress,
                           request.acceptEncoding}](HttpAnswer answer) {
                respond(Finish(asked, std::move(answer)));
            };
        // Catches only what is thrown before Dispatch returns. A commit that fails later, on
        // another thread, is outside this block and has to be reported through the callback.
        try {
            Dispatch(request, answered);
        } catch (const StorageError& e) {
            Log::Error("storage failure on " + request.path + ": " + e.what());
            answered(HttpAnswer::Text(503, "Error: storage unavailable, try again later"));
        } catch (const std::exception& e) {
            Log::Exception(e.what(), request.path);
            answered(HttpAnswer::Text(500, "Error: internal error"));
        }
        return {};  // not sent: the responder has answered, or will
    }

    // Runs on whichever thread delivers the answer. Server errors go to the general log and
    // refusals to the refusal log, while statuses below 400 leave no line here. A storage
    // exception thus gives two lines: the cause from Handle and the status from here.
    HttpReply Finish(const Asked& asked, HttpAnswer answer) {
        if (answer.status >= 500) {
            Log::Warning(asked.method + " " + asked.path + " answered " +
                         std::to_string(answer.status));
        } else if (answer.status >= 400) {
            // The logged reason is a view into the answer's body, so this has to happen before the
            // answer is moved into ToReply.
            refusals.Refused(asked.method, asked.path, asked.address, answer.status,
                             answer.file.empty() ? std::string_view(answer.body) : "");
        }
        return ToReply(asked.acceptEncoding, std::move(answer));
    }

    // The two prefixes are tried before the table because their paths carry a room code, while the
    // table matches whole paths only. Each branch either calls the callback or hands it to a later
    // handler, and then returns.
    void Dispatch(const HttpRequest& request, const BackendHandlers::Answered& answered) {
        constexpr std::string_view ExportsPrefix = "/exports/";
        if (request.path.starts_with(ExportsPrefix)) {
            if (request.method != "GET") {
                return answered(HttpAnswer::Text(405, "Error: use GET"));
            }
            return answered(Export(std::string_view(request.path).substr(ExportsPrefix.size())));
        }
        if (request.path.starts_with("/rooms/")) {
            return answered(RoomPath(request));
        }
        const auto found = routes.find(request.path);
        if (found == routes.end()) {
            return answered(HttpAnswer::Text(404, "Error: no such path"));
        }
        const Route& route = found->second;
        if (request.method != route.method) {
            return answered(HttpAnswer::Text(405, std::string("Error: use ") + route.method));
        }
        std::string error;
        // POST forms come in the body, GET fields in the query; both URL-encoded.
        const std::string_view encoded =
            std::string_view(route.method) == "GET" ? request.query : request.body;
        const auto form = FormFields::Parse(encoded, &error);
        if (!form) {
            return answered(HttpAnswer::Text(400, "Error: " + error));
        }
        // Needs the parsed form for the user id, and comes before the handler so that a refused
        // request writes nothing.
        if (auto refused = quotas.Check(route.quota, request.remoteAddress, *form)) {
            return answered(std::move(*refused));
        }
        if (route.later != nullptr) {
            // The handler now owns the duty to answer; calling the callback here as well would
            // answer the request twice.
            return (handlers.*route.later)(*form, answered);
        }
        answered((handlers.*route.handler)(*form));
    }

    // "/exports/CODE" (or "CODE/") is the download page, "/exports/CODE/FILE" a file of it.
    HttpAnswer Export(std::string_view rest) {
        // With "AB12/" the slash is at 4 and the size is 5, so nothing follows it and the page is
        // shown. "AB12/a.zip" gives code "AB12" and file "a.zip". Without a slash, substr up to
        // npos takes the whole rest as the code.
        const std::size_t slash = rest.find('/');
        const std::string code(rest.substr(0, slash));
        if (slash == std::string_view::npos || slash + 1 == rest.size()) {
            return handlers.ExportPage(code);
        }
        return handlers.ExportFile(code, std::string(rest.substr(slash + 1)));
    }

    // "/rooms/CODE/history" (GET, fields in the query) and "/rooms/CODE/restore" (POST).
    HttpAnswer RoomPath(const HttpRequest& request) {
        // 7 is the length of "/rooms/", which Dispatch has already matched. "/rooms/AB12/history"
        // leaves "AB12/history", split at 4 into the code and the action. The action must match
        // exactly, so "history/" gets a 404.
        const std::string_view rest = std::string_view(request.path).substr(7);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return HttpAnswer::Text(404, "Error: no such path");
        }
        const std::string code(rest.substr(0, slash));
        const std::string_view action = rest.substr(slash + 1);
        const bool history = action == "history";
        if (!history && action != "restore") {
            return HttpAnswer::Text(404, "Error: no such path");
        }
        // The action fixes the method, and with it where the fields are read from below: the query
        // for history, the body for restore.
        const char* method = history ? "GET" : "POST";
        if (request.method != method) {
            return HttpAnswer::Text(405, std::string("Error: use ") + method);
        }
        std::string error;
        const auto form = FormFields::Parse(history ? request.query : request.body, &error);
        if (!form) {
            return HttpAnswer::Text(400, "Error: " + error);
        }
        return history ? handlers.RoomHistory(code, *form) : handlers.RestoreRoom(code, *form);
    }

    void Add(const char* path, const char* method, FormHandler handler,
             WriteQuotas::Kind quota = WriteQuotas::Kind::None) {
        // emplace keeps the first entry for a path, so adding the same path again, even with
        // another method, has no effect.
        routes.emplace(path, Route{method, handler, nullptr, quota});
    }
    // Takes no quota argument: routes that answer later are entered with Kind::None and pass the
    // quota check freely.
    void AddLater(const char* path, const char* method, LaterHandler handler) {
        routes.emplace(path, Route{method, nullptr, handler, WriteQuotas::Kind::None});
    }

    void AddRoutes() {
        using Kind = WriteQuotas::Kind;
        Add("/versionsupported", "POST", &BackendHandlers::VersionSupported);
        Add("/create-room", "POST", &BackendHandlers::CreateRoom, Kind::CreateRoom);
        Add("/room-info", "POST", &BackendHandlers::RoomInfo, Kind::RoomInfo);
        Add("/fetch-bricks", "GET", &BackendHandlers::FetchBricks);
        AddLater("/brick-submit2", "POST", &BackendHandlers::SubmitBrick);
        AddLater("/remove-bricks", "POST", &BackendHandlers::RemoveBrick);
        Add("/set-locked", "POST", &BackendHandlers::SetLocked);
        Add("/setnickname", "POST", &BackendHandlers::SetNickname);
        Add("/report-exception", "POST", &BackendHandlers::ReportException, Kind::Report);
        Add("/begin-export", "POST", &BackendHandlers::BeginExport);
        Add("/api/rooms/ping", "GET", &BackendHandlers::Ping);
    }
};

BackendServer::BackendServer(const BackendSettings& settings, BackendStorage& storage,
                             std::shared_ptr<BrickMeshSource> meshes)
    : _impl(std::make_unique<Impl>(settings, storage, std::move(meshes))) {}

// Requests must stop before the committer does, so that no handler queues a change on a stopped
// committer. The committer is stopped explicitly because it is declared before the handlers and
// the refusal log, and so would otherwise outlive them while its callbacks still use them.
BackendServer::~BackendServer() {
    Stop();
    _impl->committer.Stop();
}

int BackendServer::Bind() {
    _impl->port = _impl->http.Bind();
    // Without a configured public address, export links start with the bound one, known only once
    // the port is. The string is set without a lock, so this must happen before Serve lets
    // handlers run.
    if (_impl->settings.publicUrl.empty()) {
        _impl->handlers.SetPublicUrl(Url());
    }
    return _impl->port;
}

// Built from the configured listen host, not from a name clients may use: host "localhost" and
// port 8080 give "localhost:8080" after the scheme, which follows whether TLS is on.
std::string BackendServer::Url() const {
    return std::string(_impl->http.Tls() ? "https://" : "http://") + _impl->settings.listenHost +
           ":" + std::to_string(_impl->port);
}

void BackendServer::Serve() {
    _impl->http.Serve();
}

// Stops only the HTTP side; the committer keeps running until the destructor, which also calls
// this again.
void BackendServer::Stop() {
    _impl->http.Stop();
}

}  // namespace tessellon
