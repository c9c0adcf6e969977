#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace tessellon {

namespace {

// curl_global_init is not thread-safe and must run once before any other call.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::shared_ptr<HttpRequestState> state;
    std::string what;  // "POST http://host/path", for the log: no query, no body
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string postBody;  // curl reads it in place until the transfer ends
    double deadline = 0;   // realtimeSinceStartup; 0: none
    std::size_t maxBodyBytes = 0;
    bool bodyTooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer.state->body.size() + bytes > transfer.maxBodyBytes) {
        transfer.bodyTooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    transfer.state->body.append(data, bytes);
    return bytes;
}

}  // namespace

struct HttpClient::Impl {
    Scene& scene;
    HttpClientOptions options;
    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    Impl(Scene& s, HttpClientOptions o) : scene(s), options(std::move(o)) {
        InitCurlOnce();
        multi = curl_multi_init();
    }

    ~Impl() {
        for (auto& [easy, transfer] : transfers) {
            transfer->what.clear();  // nothing to tell: the program is ending
            Finish(*transfer, HttpResult::NetworkError, 0, "the HTTP client was shut down");
            Release(*transfer);
        }
        transfers.clear();
        if (multi) curl_multi_cleanup(multi);
    }

    void Release(Transfer& transfer) {
        if (transfer.easy) {
            curl_multi_remove_handle(multi, transfer.easy);
            curl_easy_cleanup(transfer.easy);
            transfer.easy = nullptr;
        }
        if (transfer.headers) {
            curl_slist_free_all(transfer.headers);
            transfer.headers = nullptr;
        }
    }

    static void Finish(Transfer& transfer, HttpResult result, long code, std::string error) {
        // Every failure to get an answer is told once, with the reason curl gives (refused,
        // timed out, certificate not trusted), whatever the caller makes of it.
        if (result == HttpResult::NetworkError && !transfer.what.empty()) {
            Log::Warning("HTTP " + transfer.what + " failed: " + error);
        }
        auto& state = *transfer.state;
        state.result = result;
        state.responseCode = code;
        state.error = std::move(error);
        if (result == HttpResult::NetworkError) state.body.clear();
    }

    HttpRequest Start(const std::string& url, std::string* postBody, double timeoutSeconds) {
        auto transfer = std::make_unique<Transfer>();
        transfer->state = std::make_shared<HttpRequestState>();
        // The query may carry a token: the log gets the address up to it.
        transfer->what = (postBody ? "POST " : "GET ") + url.substr(0, url.find('?'));
        transfer->maxBodyBytes = options.maxBodyBytes;
        HttpRequest request(transfer->state);
        if (!multi) {
            Finish(*transfer, HttpResult::NetworkError, 0, "libcurl could not be initialised");
            return request;
        }
        CURL* easy = curl_easy_init();
        if (!easy) {
            Finish(*transfer, HttpResult::NetworkError, 0, "libcurl could not make a request");
            return request;
        }
        transfer->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "tessellon");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
        // Without this curl waits up to a second for "100 Continue" before sending a big form.
        transfer->headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
        if (postBody) {
            transfer->postBody = std::move(*postBody);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->postBody.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(transfer->postBody.size()));
        }
        if (timeoutSeconds > 0) {
            transfer->deadline = scene.time().realtimeSinceStartup + timeoutSeconds;
        }
        const CURLMcode added = curl_multi_add_handle(multi, easy);
        if (added != CURLM_OK) {
            Finish(*transfer, HttpResult::NetworkError, 0, curl_multi_strerror(added));
            Release(*transfer);
            return request;
        }
        transfers.emplace(easy, std::move(transfer));
        return request;
    }

    void Complete(CURL* easy, CURLcode code) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        Transfer& transfer = *it->second;
        if (code != CURLE_OK) {
            std::string reason = transfer.bodyTooLarge     ? "the answer is larger than the limit"
                                 : transfer.errorBuffer[0] ? transfer.errorBuffer
                                                           : curl_easy_strerror(code);
            Finish(transfer, HttpResult::NetworkError, 0, std::move(reason));
        } else {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            Finish(transfer, status >= 400 ? HttpResult::HttpError : HttpResult::Success, status,
                   {});
        }
        Release(transfer);
        transfers.erase(it);
    }

    void Poll() {
        if (!multi) return;
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi, &running);
        if (performed != CURLM_OK) {
            Log::Error(std::string("HTTP client: ") + curl_multi_strerror(performed));
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) Complete(message->easy_handle, message->data.result);
        }
        const double now = scene.time().realtimeSinceStartup;
        for (auto it = transfers.begin(); it != transfers.end();) {
            Transfer& transfer = *it->second;
            if (transfer.deadline > 0 && now >= transfer.deadline) {
                Finish(transfer, HttpResult::NetworkError, 0, "Request timeout");
                Release(transfer);
                it = transfers.erase(it);
            } else {
                ++it;
            }
        }
    }
};

HttpClient::HttpClient(Scene& scene, HttpClientOptions options)
    : _impl(std::make_unique<Impl>(scene, std::move(options))) {}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::For(Scene& scene) {
    if (HttpClient* client = scene.GetSystem<HttpClient>()) return *client;
    return scene.AddSystem<HttpClient>(scene);
}

HttpRequest HttpClient::Get(const std::string& url, const HttpForm& query, double timeoutSeconds) {
    std::string full = url;
    if (!query.empty()) {
        full.push_back(url.find('?') == std::string::npos ? '?' : '&');
        full += query.Encode();
    }
    return _impl->Start(full, nullptr, timeoutSeconds);
}

HttpRequest HttpClient::PostForm(const std::string& url, const HttpForm& form,
                                 double timeoutSeconds) {
    std::string body = form.Encode();
    return _impl->Start(url, &body, timeoutSeconds);
}

std::size_t HttpClient::inFlight() const {
    return _impl->transfers.size();
}

void HttpClient::BeginFrame(Scene& /*scene*/) {
    _impl->Poll();
}

}  // namespace tessellon
