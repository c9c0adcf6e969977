/*
 * Reads the body and error text behind a request handle, with fixed strings standing in when the
 * handle has no state, so both accessors can return references.
 */
#include "platform/http/http_request.h"

namespace tessellon {

namespace {
// A static, because text() returns a reference that must stay valid after the call.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}
const std::string& NoClientError() {
    static const std::string text = "request was never started";
    return text;
}
}  // namespace

const char* HttpResultName(HttpResult result) {
    switch (result) {
        case HttpResult::InProgress:
            return "InProgress";
        case HttpResult::Success:
            return "Success";
        case HttpResult::NetworkError:
            return "NetworkError";
        case HttpResult::HttpError:
            return "HttpError";
    }
    return "?";
}

const std::string& HttpRequest::text() const {
    return _state ? _state->body : EmptyText();
}

const std::string& HttpRequest::error() const {
    return _state ? _state->error : NoClientError();
}

}  // namespace tessellon
