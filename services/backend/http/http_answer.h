#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "services/backend/http/room_answer_cache.h"

namespace tessellon {

// What a handler answers, independent of the HTTP library: a status, a body and its type,
// or a file to stream (body empty, file set); either may be a download.
struct HttpAnswer {
    // With the charset parameter the HTTP library leaves JSON alone, so that the server can
    // compress it itself at a faster level than the library's.
    static constexpr const char* JsonType = "application/json; charset=utf-8";

    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    std::filesystem::path file;
    std::string downloadName;  // set: offered as an attachment of this name
    // Set: the body comes from here instead (the JSON, or its gzip form when accepted).
    std::shared_ptr<const RoomAnswer> shared;

    static HttpAnswer Text(int status, std::string body) {
        return {status, std::move(body), "text/plain; charset=utf-8", {}, {}, {}};
    }
    static HttpAnswer Json(std::string body) {
        return {200, std::move(body), JsonType, {}, {}, {}};
    }
    static HttpAnswer Html(int status, std::string body) {
        return {status, std::move(body), "text/html; charset=utf-8", {}, {}, {}};
    }
};

}  // namespace tessellon
