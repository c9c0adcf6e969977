#include "services/backend/http/backend_server.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "platform/engine/log.h"
#include "services/backend/http/backend_handlers.h"
#include "services/backend/http/gzip_body.h"
#include "services/backend/storage/sql_connection.h"

namespace tessellon {
namespace {

double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

VersionRule ParseVersionsOrThrow(const std::string& rule) {
    std::string error;
    auto parsed = VersionRule::Parse(rule, &error);
    if (!parsed) {
        throw std::runtime_error(error);
    }
    return *parsed;
}

// Query fields of a GET request as FormFields, refusing repeated keys like a form does.
std::optional<FormFields> QueryFields(const httplib::Request& request, std::string* error) {
    FormFields fields;
    if (request.params.size() > 64) {
        *error = "too many query fields";
        return std::nullopt;
    }
    for (const auto& [key, value] : request.params) {
        if (!fields.Insert(key, value)) {
            *error = "a query field is repeated";
            return std::nullopt;
        }
    }
    return fields;
}

std::uint64_t DeclaredLength(const httplib::Request& request) {
    const std::string text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    std::from_chars(text.data(), text.data() + text.size(), length);
    return length;
}

// Room downloads run to megabytes of JSON; gzip at level 1 shrinks them about as much as the
// default level in a fraction of the time.
constexpr std::size_t GzipThreshold = 1024;
constexpr int GzipLevel = 1;

void Send(const httplib::Request& request, httplib::Response& response, HttpAnswer answer) {
    response.status = answer.status;
    if (answer.file.empty()) {
        if (answer.status == 204) {
            return;
        }
        if (answer.shared) {
            // Streamed straight from the shared answer: no copy of a room per request.
            response.set_header("Vary", "Accept-Encoding");
            const bool gzip = AcceptsGzip(request.get_header_value("Accept-Encoding"));
            if (gzip) {
                response.set_header("Content-Encoding", "gzip");
            }
            const std::string* text = gzip ? &answer.shared->Gzip() : &answer.shared->Json();
            response.set_content_provider(
                text->size(), answer.contentType.c_str(),
                [holder = answer.shared, text](std::size_t offset, std::size_t length,
                                               httplib::DataSink& sink) {
                    sink.write(text->data() + offset, std::min(length, text->size() - offset));
                    return true;
                });
            return;
        }
        if (answer.contentType == HttpAnswer::JsonType && answer.body.size() >= GzipThreshold) {
            response.set_header("Vary", "Accept-Encoding");
            if (AcceptsGzip(request.get_header_value("Accept-Encoding"))) {
                answer.body = GzipBody(answer.body, GzipLevel);
                response.set_header("Content-Encoding", "gzip");
            }
        }
        response.set_content(std::move(answer.body), answer.contentType.c_str());
        return;
    }
    auto stream = std::make_shared<std::ifstream>(answer.file, std::ios::binary);
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(answer.file, sizeError);
    if (!*stream || sizeError) {
        response.status = 404;
        response.set_content("Error: no such file", "text/plain; charset=utf-8");
        return;
    }
    response.set_header("Content-Disposition",
                        "attachment; filename=\"" + answer.downloadName + "\"");
    response.set_content_provider(
        static_cast<std::size_t>(size), answer.contentType.c_str(),
        [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::array<char, 64 * 1024> buffer{};
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(),
                         static_cast<std::streamsize>(std::min(length, buffer.size())));
            const std::streamsize got = stream->gcount();
            if (got <= 0) {
                return false;
            }
            sink.write(buffer.data(), static_cast<std::size_t>(got));
            return true;
        });
}

}  // namespace

struct BackendServer::Impl {
    BackendSettings settings;
    BackendStorage& storage;
    GroupCommitter committer;
    ExportWorker exports;
    BackendHandlers handlers;
    std::unique_ptr<httplib::Server> http;
    bool tls = false;
    int port = -1;

    Impl(const BackendSettings& s, BackendStorage& store, std::shared_ptr<BrickMeshSource> meshes)
        : settings(s),
          storage(store),
          committer(store),
          exports(store, std::filesystem::path(s.dataDir) / "exports", std::move(meshes)),
          handlers(s, ParseVersionsOrThrow(s.supportedVersions), store, committer, exports,
                   NowSeconds) {
        if (!s.tlsCert.empty()) {
            http = std::make_unique<httplib::SSLServer>(s.tlsCert.c_str(), s.tlsKey.c_str());
            tls = true;
        } else {
            http = std::make_unique<httplib::Server>();
        }
        if (!http->is_valid()) {
            throw std::runtime_error("cannot load the TLS certificate or key");
        }
        const auto threads = static_cast<std::size_t>(s.workerThreads);
        http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        http->set_keep_alive_max_count(100000);
        http->set_keep_alive_timeout(s.keepAliveSeconds);
        http->set_read_timeout(10);
        http->set_write_timeout(30);
        http->set_payload_max_length(s.maxBodyBytes);
        http->set_tcp_nodelay(true);
        http->set_exception_handler([](const httplib::Request& request, httplib::Response& response,
                                       std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                Log::Exception(e.what(), request.path);
            } catch (...) {
                Log::Exception("unknown exception", request.path);
            }
            response.status = 500;
            response.set_content("Error: internal error", "text/plain; charset=utf-8");
        });
        Route();
    }

    using FormHandler = HttpAnswer (BackendHandlers::*)(const FormFields&);

    // Every answer passes through here, so a failing storage or a bug in a handler becomes
    // a 5xx answer and a log line, never a dead worker.
    template <typename Call>
    void Guarded(const httplib::Request& request, httplib::Response& response, Call&& call) {
        try {
            Send(request, response, call());
        } catch (const StorageError& e) {
            Log::Error(std::string("storage failure on ") + request.path + ": " + e.what());
            Send(request, response,
                 HttpAnswer::Text(503, "Error: storage unavailable, try again later"));
        } catch (const std::exception& e) {
            Log::Exception(e.what(), request.path);
            Send(request, response, HttpAnswer::Text(500, "Error: internal error"));
        }
        if (response.status >= 500) {
            Log::Warning(request.method + " " + request.path + " answered " +
                         std::to_string(response.status));
        }
    }

    // POST forms are read raw and parsed here: the library's own form parsing stops at
    // 8 KB, too little for stack traces.
    void PostForm(const char* path, FormHandler handler) {
        http->Post(
            path, [this, handler](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
                Guarded(request, response, [&] {
                    std::string body;
                    bool tooLarge = false;
                    const bool complete = reader([&](const char* data, std::size_t length) {
                        if (body.size() + length > settings.maxBodyBytes) {
                            tooLarge = true;
                            return false;
                        }
                        body.append(data, length);
                        return true;
                    });
                    tooLarge = tooLarge || DeclaredLength(request) > settings.maxBodyBytes;
                    if (tooLarge) {
                        return HttpAnswer::Text(413, "Error: the request body is too large");
                    }
                    if (!complete) {
                        return HttpAnswer::Text(400, "Error: the request body could not be read");
                    }
                    std::string error;
                    const auto form = FormFields::Parse(body, &error);
                    if (!form) {
                        return HttpAnswer::Text(400, "Error: " + error);
                    }
                    return (handlers.*handler)(*form);
                });
            });
    }

    void GetQuery(const char* path, FormHandler handler) {
        http->Get(path,
                  [this, handler](const httplib::Request& request, httplib::Response& response) {
                      Guarded(request, response, [&] {
                          std::string error;
                          const auto query = QueryFields(request, &error);
                          if (!query) {
                              return HttpAnswer::Text(400, "Error: " + error);
                          }
                          return (handlers.*handler)(*query);
                      });
                  });
    }

    void Route() {
        PostForm("/versionsupported", &BackendHandlers::VersionSupported);
        PostForm("/create-room", &BackendHandlers::CreateRoom);
        PostForm("/room-info", &BackendHandlers::RoomInfo);
        GetQuery("/fetch-bricks", &BackendHandlers::FetchBricks);
        PostForm("/brick-submit2", &BackendHandlers::SubmitBrick);
        PostForm("/remove-bricks", &BackendHandlers::RemoveBrick);
        PostForm("/set-locked", &BackendHandlers::SetLocked);
        PostForm("/setnickname", &BackendHandlers::SetNickname);
        PostForm("/report-exception", &BackendHandlers::ReportException);
        PostForm("/begin-export", &BackendHandlers::BeginExport);
        GetQuery("/api/rooms/ping", &BackendHandlers::Ping);
        http->Get(R"(/exports/([0-9]{1,16})/?)", [this](const httplib::Request& request,
                                                        httplib::Response& response) {
            Guarded(request, response, [&] { return handlers.ExportPage(request.matches[1]); });
        });
        http->Get(R"(/exports/([0-9]{1,16})/([A-Za-z0-9._-]{1,64}))",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      Guarded(request, response, [&] {
                          return handlers.ExportFile(request.matches[1], request.matches[2]);
                      });
                  });
    }
};

BackendServer::BackendServer(const BackendSettings& settings, BackendStorage& storage,
                             std::shared_ptr<BrickMeshSource> meshes)
    : _impl(std::make_unique<Impl>(settings, storage, std::move(meshes))) {}

BackendServer::~BackendServer() {
    Stop();
    _impl->committer.Stop();
}

int BackendServer::Bind() {
    const BackendSettings& s = _impl->settings;
    if (s.listenPort == 0) {
        _impl->port = _impl->http->bind_to_any_port(s.listenHost);
    } else {
        _impl->port = _impl->http->bind_to_port(s.listenHost, s.listenPort) ? s.listenPort : -1;
    }
    if (_impl->port <= 0) {
        throw std::runtime_error("cannot listen on " + s.listenHost + ":" +
                                 std::to_string(s.listenPort));
    }
    if (s.publicUrl.empty()) {
        _impl->handlers.SetPublicUrl(Url());
    }
    return _impl->port;
}

std::string BackendServer::Url() const {
    return std::string(_impl->tls ? "https://" : "http://") + _impl->settings.listenHost + ":" +
           std::to_string(_impl->port);
}

void BackendServer::Serve() {
    _impl->http->listen_after_bind();
}

void BackendServer::Stop() {
    _impl->http->stop();
}

}  // namespace tessellon
