#pragma once

#include <memory>
#include <string>

#include "platform/engine/sequence.h"

namespace tessellon {

// How a request ended.
//   InProgress    not finished yet
//   Success       a response with a status below 400
//   NetworkError  no response: refused or dropped connection, time-out, certificate refused,
//                 body over the size limit
//   HttpError     a response with an error status (400 and above); its body is still kept
enum class HttpResult { InProgress, Success, NetworkError, HttpError };

const char* HttpResultName(HttpResult result);

// The shared state of one request; written by the HttpClient on the main thread.
struct HttpRequestState {
    HttpResult result = HttpResult::InProgress;
    long responseCode = 0;
    std::string body;
    std::string error;  // a one-line reason for a network error, empty otherwise
};

// A started request. Cheap to copy; every copy sees the same request. It completes during the
// scene's BeginFrame, on the main thread, so a sequence can `co_await request;` and read the
// answer right after. Dropping every copy does not cancel the request: it still runs to its end
// (a submitted brick still reaches the service), its answer is just not read.
//
// An empty HttpRequest (default-made) reads as done with a network error.
class HttpRequest {
public:
    HttpRequest() = default;
    explicit HttpRequest(std::shared_ptr<const HttpRequestState> state)
        : _state(std::move(state)) {}

    bool isDone() const { return result() != HttpResult::InProgress; }
    HttpResult result() const { return _state ? _state->result : HttpResult::NetworkError; }
    bool IsNetworkError() const { return result() == HttpResult::NetworkError; }
    bool IsHttpError() const { return result() == HttpResult::HttpError; }
    // The HTTP status, 0 without a response.
    long responseCode() const { return _state ? _state->responseCode : 0; }
    // The body as received (also for an error status); empty after a network error.
    const std::string& text() const;
    const std::string& error() const;

    // For `co_await`: waits until the request is done.
    WaitUntil ToWait() const {
        return WaitUntil{
            [state = _state] { return !state || state->result != HttpResult::InProgress; }};
    }

private:
    std::shared_ptr<const HttpRequestState> _state;
};

}  // namespace tessellon
