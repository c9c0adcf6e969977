/*
 * Runs HTTP requests for a scene without blocking its frames, in one of two ways. Get() and
 * PostForm() add a transfer to a shared curl multi handle, which Poll() drives on the main thread
 * from BeginFrame(). GetOffMainThread() gives the transfer a worker thread with its own multi
 * handle and a private state, which PollBackground() moves into the request's state once the
 * worker is finished. Deadlines of both kinds are checked in the polls against the scene's clock,
 * so a request's state changes only on the main thread.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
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

// What one transfer needs while curl works on it. Curl holds raw pointers to this object, its
// error buffer and its body, so it must stay at one address until the easy handle is released; it
// is therefore passed around by unique_ptr.
struct Transfer {
    std::shared_ptr<HttpRequestState> state;
    std::string what;  // "POST http://host/path", for the log: no query, no body
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string postBody;  // curl reads it in place until the transfer ends
    double deadline = 0;   // realtimeSinceStartup; 0: none
    std::size_t maxBodyBytes = 0;
    // Tells a body over the limit from other write errors, which curl reports with the same code.
    bool bodyTooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// Curl calls this for each piece of the body. The size is checked before appending, so the stored
// body never exceeds maxBodyBytes: with a limit of 100 and 90 stored, a piece of 10 is taken and
// one of 11 ends the transfer.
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

// A transfer on a worker thread of its own (GetOffMainThread). The worker owns `transfer` and
// its private state until `finished`; the main thread then hands that state to the request's.
struct Background {
    std::unique_ptr<Transfer> transfer;  // its state is the worker's, not the request's
    std::shared_ptr<HttpRequestState> request;
    std::function<void(HttpRequestState&)> reader;
    CURLM* multi = nullptr;
    CURLcode code = CURLE_OK;
    std::atomic<bool> abandoned{false};  // timed out or shut down: the worker stops
    std::atomic<bool> finished{false};
    bool completed = false;  // the request's state was set (answer or time-out)
    std::thread thread;
};

// The result and reason of a finished transfer, as the request reads them.
void SetOutcome(Transfer& transfer, CURLcode code, long status) {
    HttpRequestState& state = *transfer.state;
    if (code != CURLE_OK) {
        state.result = HttpResult::NetworkError;
        state.responseCode = 0;
        // From the most specific reason to the least: our own limit, curl's text for this
        // transfer, then the general text for the code.
        state.error = transfer.bodyTooLarge     ? "the answer is larger than the limit"
                      : transfer.errorBuffer[0] ? transfer.errorBuffer
                                                : curl_easy_strerror(code);
        state.body.clear();
    } else {
        // A status of 400 or more still counts as an answer, so its body is kept for the caller;
        // only a network error clears it.
        state.result = status >= 400 ? HttpResult::HttpError : HttpResult::Success;
        state.responseCode = status;
        state.error.clear();
    }
}

// The worker's whole life: drive the transfer, set the outcome in the private state, run the
// reader on it, then publish through `finished`. The main thread must leave that state alone until
// it sees the flag.
void RunInBackground(Background& job) {
    CURL* easy = job.transfer->easy;
    int running = 1;
    while (running > 0 && !job.abandoned.load(std::memory_order_acquire)) {
        if (curl_multi_perform(job.multi, &running) != CURLM_OK) break;
        // Sleeps until there is network activity, a curl_multi_wakeup() or 100 ms have passed, so
        // an abandoned job is noticed soon even on a silent connection.
        if (running > 0) curl_multi_poll(job.multi, nullptr, 0, 100, nullptr);
    }
    // Stands unless curl reports the transfer as done, so leaving the loop early after a
    // curl_multi_perform() failure ends as a network error and not as a success.
    job.code = CURLE_ABORTED_BY_CALLBACK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(job.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            job.code = message->data.result;
        }
    }
    // Checked again because the job may have been given up during the loop; nobody will read its
    // answer, so the reader is not run.
    if (!job.abandoned.load(std::memory_order_acquire)) {
        long status = 0;
        if (job.code == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        SetOutcome(*job.transfer, job.code, status);
        HttpRequestState& state = *job.transfer->state;
        // The reader also gets answers with an HTTP error status. If it throws, the exception is
        // logged and the state goes to the request as the reader left it; an exception leaving the
        // thread function would end the program.
        if (job.reader && state.result != HttpResult::NetworkError) {
            try {
                job.reader(state);
            } catch (const std::exception& e) {
                Log::Exception(e.what(), "HttpClient reader");
            } catch (...) {
                Log::Exception("unknown exception", "HttpClient reader");
            }
        }
    }
    // Must stay the last use of `job`: after it the main thread may destroy the job at any moment.
    // The release pairs with the acquire in PollBackground(), which makes everything written above
    // visible there.
    job.finished.store(true, std::memory_order_release);
}

}  // namespace

struct HttpClient::Impl {
    Scene& scene;
    HttpClientOptions options;
    CURLM* multi = nullptr;
    // Keyed by easy handle, because that is how curl names a transfer when it reports it done.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    std::vector<std::unique_ptr<Background>> background;

    Impl(Scene& s, HttpClientOptions o) : scene(s), options(std::move(o)) {
        InitCurlOnce();
        multi = curl_multi_init();
    }

    ~Impl() {
        // All workers are told to stop before the first is joined, so they wind down side by side
        // and the waits do not add up.
        for (auto& job : background) {
            job->abandoned.store(true, std::memory_order_release);
            curl_multi_wakeup(job->multi);
        }
        for (auto& job : background) {
            // Needed before touching the job: until the thread has ended it may still be writing
            // to the transfer and its state.
            if (job->thread.joinable()) job->thread.join();
            if (!job->completed) {
                job->transfer->what.clear();
                // Points the transfer at the request's own state, so that Finish() reaches the
                // caller. A job that already timed out skips this and keeps its outcome.
                job->transfer->state = job->request;
                Finish(*job->transfer, HttpResult::NetworkError, 0,
                       "the HTTP client was shut down");
            }
            ReleaseBackground(*job);
        }
        background.clear();
        for (auto& [easy, transfer] : transfers) {
            transfer->what.clear();  // nothing to tell: the program is ending
            Finish(*transfer, HttpResult::NetworkError, 0, "the HTTP client was shut down");
            Release(*transfer);
        }
        transfers.clear();
        if (multi) curl_multi_cleanup(multi);
    }

    // The easy handle has to leave the multi handle before it is cleaned up, and the header list
    // is freed only after the handle that refers to it. The pointers are cleared, so a second call
    // does nothing.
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

    // Writes the outcome into the state the transfer points at. An empty `what` silences the log,
    // which the destructor uses. A network error also drops any part of the body that had arrived.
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

    // A transfer with its request set up, or null when curl could not make one (the request
    // is then finished with a network error).
    std::unique_ptr<Transfer> Make(const std::string& url, std::string* postBody,
                                   double timeoutSeconds, std::shared_ptr<HttpRequestState> state) {
        auto transfer = std::make_unique<Transfer>();
        transfer->state = std::move(state);
        // The query may carry a token: the log gets the address up to it.
        transfer->what = (postBody ? "POST " : "GET ") + url.substr(0, url.find('?'));
        transfer->maxBodyBytes = options.maxBodyBytes;
        if (!multi) {
            Finish(*transfer, HttpResult::NetworkError, 0, "libcurl could not be initialised");
            return nullptr;
        }
        CURL* easy = curl_easy_init();
        if (!easy) {
            Finish(*transfer, HttpResult::NetworkError, 0, "libcurl could not make a request");
            return nullptr;
        }
        transfer->easy = easy;
        // Curl copies string options such as this one, so `url` need not outlive the call;
        // CURLOPT_POSTFIELDS below is the exception.
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects have a list of their own, so an answer cannot lead the transfer to another
        // scheme such as file.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.maxRedirects);
        // Keeps curl from using signals, which act on the whole process and do not suit a program
        // with transfers on several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 makes curl check that the certificate names the host; the option above
        // checks who issued it.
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
            // Moved into the transfer before curl gets the pointer, since curl does not copy the
            // body. The size is given explicitly, so a zero byte would not cut it short.
            transfer->postBody = std::move(*postBody);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->postBody.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(transfer->postBody.size()));
        }
        if (timeoutSeconds > 0) {
            // Counted from the frame's clock reading: 5 seconds asked for at 12.0 gives 17.0, and
            // the first poll at or after that ends the request. Zero or a negative timeout leaves
            // the deadline at 0, which means none.
            transfer->deadline = scene.time().realtimeSinceStartup + timeoutSeconds;
        }
        return transfer;
    }

    // Only queues the transfer; the next Poll() starts its network work. The returned request
    // shares the state, so it can be read even when setting up failed, in which case it is already
    // finished.
    HttpRequest Start(const std::string& url, std::string* postBody, double timeoutSeconds) {
        auto state = std::make_shared<HttpRequestState>();
        HttpRequest request(state);
        std::unique_ptr<Transfer> transfer = Make(url, postBody, timeoutSeconds, std::move(state));
        if (!transfer) return request;
        CURL* easy = transfer->easy;
        const CURLMcode added = curl_multi_add_handle(multi, easy);
        if (added != CURLM_OK) {
            Finish(*transfer, HttpResult::NetworkError, 0, curl_multi_strerror(added));
            Release(*transfer);
            return request;
        }
        transfers.emplace(easy, std::move(transfer));
        return request;
    }

    HttpRequest StartInBackground(const std::string& url, double timeoutSeconds,
                                  std::function<void(HttpRequestState&)> reader) {
        auto state = std::make_shared<HttpRequestState>();
        HttpRequest request(state);
        // Set up with the request's own state, so that a failure inside Make() reaches the caller;
        // the worker's private state replaces it only afterwards.
        std::unique_ptr<Transfer> transfer = Make(url, nullptr, timeoutSeconds, state);
        if (!transfer) return request;
        auto job = std::make_unique<Background>();
        job->request = std::move(state);
        job->reader = std::move(reader);
        job->multi = curl_multi_init();
        // The worker writes into a state of its own, which the request gets when it is done.
        transfer->state = std::make_shared<HttpRequestState>();
        job->transfer = std::move(transfer);
        // Without a multi handle an error code is supplied here, so both failures take the same
        // path below.
        const CURLMcode added = job->multi ? curl_multi_add_handle(job->multi, job->transfer->easy)
                                           : CURLM_OUT_OF_MEMORY;
        if (added != CURLM_OK) {
            job->transfer->state = job->request;
            Finish(*job->transfer, HttpResult::NetworkError, 0, curl_multi_strerror(added));
            ReleaseBackground(*job);
            return request;
        }
        try {
            // The thread keeps a reference to the job. Moving the unique_ptr into `background`
            // leaves the job itself in place, so the reference stays valid.
            job->thread = std::thread(RunInBackground, std::ref(*job));
        } catch (const std::exception& e) {
            job->transfer->state = job->request;
            Finish(*job->transfer, HttpResult::NetworkError, 0,
                   std::string("no worker thread: ") + e.what());
            ReleaseBackground(*job);
            return request;
        }
        background.push_back(std::move(job));
        return request;
    }

    // Only for a job whose worker was never started, has been joined or has set `finished`. The
    // easy handle goes before the multi handle it was added to.
    static void ReleaseBackground(Background& job) {
        if (job.transfer && job.transfer->easy) {
            if (job.multi) curl_multi_remove_handle(job.multi, job.transfer->easy);
            curl_easy_cleanup(job.transfer->easy);
            job.transfer->easy = nullptr;
        }
        if (job.transfer && job.transfer->headers) {
            curl_slist_free_all(job.transfer->headers);
            job.transfer->headers = nullptr;
        }
        if (job.multi) {
            curl_multi_cleanup(job.multi);
            job.multi = nullptr;
        }
    }

    void PollBackground() {
        const double now = scene.time().realtimeSinceStartup;
        for (auto it = background.begin(); it != background.end();) {
            Background& job = **it;
            // Looked at before the deadline, so an answer that is ready in the frame the time runs
            // out is still delivered.
            if (job.finished.load(std::memory_order_acquire)) {
                // The worker touches nothing of the job any more; it is only ending, which can
                // take milliseconds that this frame should not wait for.
                job.thread.detach();
                // A job that timed out earlier has already told its request; the late answer is
                // dropped and only the clean-up remains.
                if (!job.completed) {
                    // The worker's answer becomes the request's; a failure is told as usual.
                    HttpRequestState& answer = *job.transfer->state;
                    if (answer.result == HttpResult::NetworkError) {
                        Log::Warning("HTTP " + job.transfer->what + " failed: " + answer.error);
                    }
                    *job.request = std::move(answer);
                }
                ReleaseBackground(job);
                it = background.erase(it);
                continue;
            }
            if (!job.completed && job.transfer->deadline > 0 && now >= job.transfer->deadline) {
                // Complete now; the worker stops at its next wake-up and its answer is dropped.
                job.abandoned.store(true, std::memory_order_release);
                curl_multi_wakeup(job.multi);
                job.completed = true;
                Log::Warning("HTTP " + job.transfer->what + " failed: Request timeout");
                // Written directly and not through Finish(), because the transfer's state still
                // belongs to the running worker. The job stays in the list until that worker has
                // finished.
                HttpRequestState& state = *job.request;
                state.result = HttpResult::NetworkError;
                state.responseCode = 0;
                state.error = "Request timeout";
            }
            ++it;
        }
    }

    std::size_t BackgroundInFlight() const {
        std::size_t count = 0;
        // Jobs that timed out are still listed while their workers stop, but their requests are
        // over and are not counted.
        for (const auto& job : background) count += job->completed ? 0 : 1;
        return count;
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
        // The reason was copied into the state before this, as the error buffer goes away with the
        // transfer erased below.
        Release(transfer);
        transfers.erase(it);
    }

    void Poll() {
        // Comes first, since worker jobs have multi handles of their own and must be served even
        // when the shared one is missing.
        PollBackground();
        if (!multi) return;
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi, &running);
        if (performed != CURLM_OK) {
            Log::Error(std::string("HTTP client: ") + curl_multi_strerror(performed));
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            // Handle and result are passed by value, because Complete() removes the handle from
            // the multi, after which `message` is no longer valid.
            if (message->msg == CURLMSG_DONE) Complete(message->easy_handle, message->data.result);
        }
        // Deadlines come after the finished transfers, so an answer completed in this poll wins
        // over a time-out due in the same frame.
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

// Gives the scene's existing client if it has one, and otherwise adds one, so callers share a
// single set of transfers.
HttpClient& HttpClient::For(Scene& scene) {
    if (HttpClient* client = scene.GetSystem<HttpClient>()) return *client;
    return scene.AddSystem<HttpClient>(scene);
}

HttpRequest HttpClient::Get(const std::string& url, const HttpForm& query, double timeoutSeconds) {
    std::string full = url;
    if (!query.empty()) {
        // Joins on to a query already in the address: if the form encodes to "y=2", "/list"
        // becomes "/list?y=2" and "/list?x=1" becomes "/list?x=1&y=2".
        full.push_back(url.find('?') == std::string::npos ? '?' : '&');
        full += query.Encode();
    }
    return _impl->Start(full, nullptr, timeoutSeconds);
}

HttpRequest HttpClient::PostForm(const std::string& url, const HttpForm& form,
                                 double timeoutSeconds) {
    std::string body = form.Encode();
    // A body pointer that is not null is what makes the request a POST, so an empty form is still
    // posted. Make() moves the text out of `body`.
    return _impl->Start(url, &body, timeoutSeconds);
}

// The reader runs on the worker thread, before the request sees the answer, so it must not touch
// anything the main thread uses without locking. It suits slow work such as parsing a large body.
HttpRequest HttpClient::GetOffMainThread(const std::string& url, const HttpForm& query,
                                         double timeoutSeconds,
                                         std::function<void(HttpRequestState&)> reader) {
    std::string full = url;
    if (!query.empty()) {
        full.push_back(url.find('?') == std::string::npos ? '?' : '&');
        full += query.Encode();
    }
    return _impl->StartInBackground(full, timeoutSeconds, std::move(reader));
}

std::size_t HttpClient::inFlight() const {
    return _impl->transfers.size() + _impl->BackgroundInFlight();
}

// Shared transfers advance and requests receive their answers here, so nothing arrives while the
// scene's frames stand still.
void HttpClient::BeginFrame(Scene& /*scene*/) {
    _impl->Poll();
}

}  // namespace tessellon
