#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/scene_system.h"
#include "platform/http/http_form.h"
#include "platform/http/http_request.h"

namespace tessellon {

class Scene;

// What every request of a client shares.
struct HttpClientOptions {
    // A PEM file of certificate authorities to trust instead of the system's; empty: the
    // system's store. Certificates and host names are always checked.
    std::string caFile;
    // A body larger than this ends the request with a network error.
    std::size_t maxBodyBytes = 256u << 20;
    // Redirects followed (http and https only).
    long maxRedirects = 8;
};

// The HTTP client of the scene: many requests in flight at once on libcurl's multi interface,
// driven without blocking from the scene's BeginFrame, so no request ever holds up a frame and
// every request completes on the main thread at the start of a frame.
//
// Time-outs count the scene's real time (Time::realtimeSinceStartup, which a test steps by
// hand): a request not finished `timeoutSeconds` after it was started ends with a network
// error in the first frame after that; 0 means no time-out of ours.
//
// Only http:// and https:// addresses are fetched; proxies from the environment are ignored.
// A request that ends without an answer (a network error) logs a warning with its method, its
// address without the query and curl's reason. Main thread only.
class HttpClient final : public SceneSystem {
public:
    explicit HttpClient(Scene& scene, HttpClientOptions options = {});
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The scene's client, added with default options when the scene has none yet.
    static HttpClient& For(Scene& scene);

    // GET url?query (query percent-encoded, in order; no "?" when empty).
    HttpRequest Get(const std::string& url, const HttpForm& query = {}, double timeoutSeconds = 0);
    // GET like Get, but the transfer (receiving and decompressing the answer) runs on a worker
    // thread of its own, and so does `reader`, when given, once an answer (success or error
    // status) is in: it may read the body into records and may take the body away (text() then
    // reads what it left). The request still completes on the main thread at the start of a
    // frame, and what the reader wrote is the main thread's to read from then on. A time-out
    // completes the request at once; the worker's late answer is dropped and its reader never
    // runs. For large answers that would hold up a frame.
    HttpRequest GetOffMainThread(const std::string& url, const HttpForm& query,
                                 double timeoutSeconds,
                                 std::function<void(HttpRequestState&)> reader = {});
    // POST of the form as application/x-www-form-urlencoded, fields in order.
    HttpRequest PostForm(const std::string& url, const HttpForm& form, double timeoutSeconds = 0);

    // Requests started and not yet done.
    std::size_t inFlight() const;

    void BeginFrame(Scene& scene) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace tessellon
